#include "link/BoundedClose.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

// Between two signals, should one come before the close began to wait.
constexpr std::chrono::milliseconds RESEND{50};

// A real-time signal nothing else here uses; glibc keeps the first ones.
int CutSignal() { return SIGRTMIN + 4; }

void DoNothing(int) {}

// Without SA_RESTART: the wait the signal cuts short is not taken up again.
void InstallHandlerOnce() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = DoNothing;
        sigemptyset(&action.sa_mask);
        return ::sigaction(CutSignal(), &action, nullptr) == 0;
    }();
    static_cast<void>(installed);
}

timespec TimespecOf(std::chrono::milliseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::nanoseconds(time - seconds).count())};
}

}  // namespace

void BoundedClose(UniqueFd& fd, std::chrono::milliseconds bound) {
    InstallHandlerOnce();
    sigset_t cut;
    sigemptyset(&cut);
    sigaddset(&cut, CutSignal());
    sigset_t previous;
    pthread_sigmask(SIG_UNBLOCK, &cut, &previous);

    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = CutSignal();
    event._sigev_un._tid = ::gettid();
    timer_t timer{};
    const bool armed = ::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
    if (armed) {
        const itimerspec when{TimespecOf(RESEND), TimespecOf(bound)};
        ::timer_settime(timer, 0, &when, nullptr);
    }
    fd.Reset();
    if (armed) {
        ::timer_delete(timer);
    }
    pthread_sigmask(SIG_BLOCK, &cut, nullptr);
    const timespec none{};
    while (::sigtimedwait(&cut, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
