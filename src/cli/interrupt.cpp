#include "interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_signal = 0;
// The same for readers on other threads and for an open's control; lock-free, so a handler
// may set it.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signal)
{
    g_signal = signal;
    g_requested.store(true, std::memory_order_relaxed);
}

}  // namespace

void InstallInterruptHandlers()
{
    g_signal = 0;
    g_requested = false;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // writes go on; the loop looks at the flag between frames
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
}

int InterruptSignal()
{
    return g_signal;
}

const std::atomic<bool>& InterruptRequested() { return g_requested; }
