// The progress bar on a terminal: taken off before any other output and
// drawn again after it, gone when the transfer ends, one per unit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "CliWorkshop.h"
#include "devsim/PseudoTerminal.h"

// Runs the command line on a pseudo-terminal against simulated units and judges what a person
// would see there. RunOnTerminal is the path for the terminal runs: it starts the program, feeds
// each batch of bytes to a Screen, and has a Watch check the rows that result. Watch adds up its
// findings over the whole run, while Screen keeps only the latest state. The tests therefore ask
// the run's Watch about the bars in between, and check the final Screen with a fresh one for a bar
// left over.
extern char** environ;

namespace {

using namespace cli_test;

// The screen of a terminal that understands what the command line writes:
// CR, LF, erase to the end of the line (ESC [ K) and one line up (ESC [ 1 A).
class Screen {
public:
    void Feed(const std::string& bytes) {
        // Reads cut the output anywhere, even inside an escape sequence, so new bytes join the
        // unread tail of the last ones before they are interpreted.
        m_pending += bytes;
        std::size_t i = 0;
        while (i < m_pending.size()) {
            const char c = m_pending[i];
            if (c == '\033') {
                // The sequence is taken to end at the first K or A after ESC, which holds only
                // while the program writes no other kind of sequence.
                const std::size_t end = m_pending.find_first_of("KA", i);
                if (end == std::string::npos) {
                    break;  // the rest of the sequence comes with the next bytes
                }
                if (m_pending[end] == 'K') {
                    // Moving up keeps the column, so the cursor can stand beyond the end of a
                    // shorter row; erase() would throw for such a position without the min.
                    Row().erase(std::min(m_column, Row().size()));
                } else if (m_row > 0) {
                    --m_row;
                }
                i = end + 1;
                continue;
            }
            if (c == '\r') {
                m_column = 0;
            } else if (c == '\n') {
                ++m_row;
                m_column = 0;
            } else {
                std::string& row = Row();
                // Pads with blanks up to the cursor but never shortens the row: "xy" written over
                // "abcdef" after a CR leaves "xycdef", so a bar that was not erased stays visible
                // behind new text.
                row.resize(std::max(row.size(), m_column + 1), ' ');
                row[m_column++] = c;
            }
            ++i;
        }
        m_pending.erase(0, i);
    }
    const std::vector<std::string>& Rows() const { return m_rows; }

private:
    // Makes rows on demand, since LF only moves m_row. The reference is good until the next call
    // that grows m_rows.
    std::string& Row() {
        m_rows.resize(std::max(m_rows.size(), m_row + 1));
        return m_rows[m_row];
    }
    std::vector<std::string> m_rows;
    std::size_t m_row = 0;
    std::size_t m_column = 0;
    std::string m_pending;
};

const std::regex BAR_ANYWHERE(R"(\[[# ]{10,}\] )");
// Group 2 is the unit's name without its brackets, unset where no name leads the row.
// "[##########] 10 of 20 frames, 50 %, 0:03 left" matches as a whole; with one more word behind it
// the row fails here and is caught by BAR_ANYWHERE.
const std::regex WHOLE_BAR(R"((\[([\w.-]+)\] )?\[[# ]{10,}\] (\d+ of \d+ frames, )?\d+ %(, \d+:\d\d left)?)");

// What the screen showed over a run.
struct Watch {
    std::map<std::string, int> barsSeen;  // unit ("" for one device) -> states in which its bar showed
    std::vector<std::string> problems;

    // Counts the bars of this one state first, then adds one state per unit, so two bars of a unit
    // raise barsSeen once and are reported as a problem.
    void Check(const Screen& screen) {
        std::map<std::string, int> shown;
        for (const std::string& row : screen.Rows()) {
            std::smatch bar;
            if (std::regex_match(row, bar, WHOLE_BAR)) {
                ++shown[bar[2]];
            } else if (std::regex_search(row, BAR_ANYWHERE)) {
                problems.push_back("text on a bar: " + row);
            }
        }
        for (const auto& [unit, count] : shown) {
            ++barsSeen[unit];
            if (count > 1) {
                problems.push_back("two bars of one unit: " + unit);
            }
        }
    }
};

// Runs the command line with standard output and error on a terminal of the
// type `term`, and watches the screen as the bytes come (all of them in `raw`).
int RunOnTerminal(const CliWorkshop& cli, const std::vector<std::string>& args, Screen& screen, Watch& watch,
                  const std::string& term = "xterm", std::string* raw = nullptr) {
    devsim::PseudoTerminal terminal;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: the terminal must be open as standard output
    // before the next one copies it to standard error.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, terminal.SlavePath().c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cli.dir.Path().c_str());
    std::vector<std::string> argv{CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // The child gets these two variables and nothing else of the test's environment. Only the
    // value of the first workshop entry is used, and at() throws if there is none.
    std::vector<std::string> environment{"BREVANTOLEMORY_HIDRAW_ROOT=" + cli.options.environment.at(0).second,
                                         "TERM=" + term};
    // The pointers lead into the strings themselves, so the vectors passed in must outlive the
    // spawn; the closing null ends the list as exec requires.
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> list;
        for (std::string& text : strings) {
            list.push_back(text.data());
        }
        list.push_back(nullptr);
        return list;
    };
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, CLI_PATH, &actions, nullptr, pointers(argv).data(),
                                    pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "spawn failed";
        return -1;
    }
    // A pidfd turns readable when the process ends, so one poll waits for both output and exit.
    const UniqueFd exited(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (bool running = true; running;) {
        std::array<pollfd, 2> waits{{{terminal.Master(), POLLIN, 0}, {exited.Get(), POLLIN, 0}}};
        // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as time run out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(waits.data(), waits.size(), static_cast<int>(left.count())) <= 0) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the run did not end in time";
        }
        // The exit is noted before the terminal is read, so what the program wrote last is still
        // fed and checked in the final pass.
        running = waits[1].revents == 0 && left.count() > 0;
        const std::string bytes = terminal.Pending();
        if (raw != nullptr) {
            *raw += bytes;
        }
        screen.Feed(bytes);
        watch.Check(screen);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A run ended by a signal, as by the SIGKILL above, gives -1, which no exit code equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compares whole rows, so remains of a bar behind the text make it fail.
bool HasRow(const Screen& screen, const std::string& text) {
    return std::find(screen.Rows().begin(), screen.Rows().end(), text) != screen.Rows().end();
}

TEST(CliProgressTest, TheBarNeverCarriesTextAndIsGoneAtTheEnd) {
    UpssimProcess sim({"hid", "--delay", "20"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    Screen screen;
    Watch watch;
    EXPECT_EQ(RunOnTerminal(cli, {"-v", "update", "ups", FIXTURE, "--protect-section"}, screen, watch), 0);
    EXPECT_EQ(watch.problems, std::vector<std::string>{});
    EXPECT_GT(watch.barsSeen[""], 0);
    // The first Watch still counts the bars of earlier states; a new one sees the last screen
    // alone.
    Watch end;
    end.Check(screen);
    EXPECT_TRUE(end.barsSeen.empty()) << "a bar is left on the screen";
    EXPECT_TRUE(HasRow(screen, "Send the UPS firmware data OK"));
    EXPECT_TRUE(HasRow(screen, "Send EOF Command OK"));
    EXPECT_TRUE(HasRow(screen, "UPS firmware update successful!"));
}

TEST(CliProgressTest, SeveralUnitsHaveOneBarEach) {
    Rack rack;
    for (int unit = 0; unit < 3; ++unit) {
        rack.Add({"--delay", "20"});
    }
    CliWorkshop cli;
    cli.Hid(rack.root.string());
    Screen screen;
    Watch watch;
    EXPECT_EQ(RunOnTerminal(cli, {"--path", rack.Nodes(), "update", "ups", FIXTURE, "--protect-section"}, screen,
                            watch),
              0);
    EXPECT_EQ(watch.problems, std::vector<std::string>{});
    for (std::size_t unit = 0; unit < 3; ++unit) {
        EXPECT_GT(watch.barsSeen[Rack::Name(unit)], 0) << unit;
        EXPECT_TRUE(HasRow(screen, "[" + Rack::Name(unit) + "] update succeeded")) << unit;
    }
    Watch end;
    end.Check(screen);
    EXPECT_TRUE(end.barsSeen.empty()) << "a bar is left on the screen";
}

// Where nothing draws a bar (TERM=dumb, a pipe), the progress comes as
// plain lines at a pace, and not one escape code.
TEST(CliProgressTest, PlainLinesWithoutEscapeCodesWhereNothingDrawsABar) {
    // 20 frames 300 ms apart: six seconds, past the first plain line's five.
    UpssimProcess sim({"hid", "--delay", "300"});
    CliWorkshop cli;
    cli.Hid(sim.FirstLine());
    const std::vector<std::string> update{"update", "ups", FIXTURE, "--protect-section"};
    // The terminal turns LF into CR LF and the pipe does not, hence the optional \r.
    const std::regex plain(R"((^|\n)\d+ of 20 frames, \d+ %(, \d+:\d\d left)?\r?\n)");
    Screen screen;
    Watch watch;
    std::string dumb;
    EXPECT_EQ(RunOnTerminal(cli, update, screen, watch, "dumb", &dumb), 0);
    EXPECT_EQ(dumb.find('\033'), std::string::npos) << dumb;
    EXPECT_TRUE(std::regex_search(dumb, plain)) << dumb;
    EXPECT_TRUE(watch.barsSeen.empty());

    const RunResult piped = cli.Run(update);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ((piped.out + piped.err).find('\033'), std::string::npos) << piped.err;
    EXPECT_TRUE(std::regex_search(piped.err, plain)) << piped.err;
}

}  // namespace
