#pragma once

#include <csignal>

// Every signal that ends a terminal session or a service: Ctrl-C, a stop,
// a closed terminal, Ctrl-\. Each front end turns them into what closing it
// does, so that no port is left at another rate and no file half written.
inline constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
