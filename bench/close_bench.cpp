// Close request to process end: veilpic and veilpeek against the floor, a minimal Qt 6
// Widgets program that shows one empty window (minimal_qt_window) and ends when it is
// closed, measured the same way in the same run.
//
// Run it under a real X server, not Qt's offscreen platform:
//     xvfb-run -a build/bench/close_bench
// The programs start on the bench's DISPLAY; without a DISPLAY the bench refuses to run.
//
// Each round starts a program (bench/program_runs.h) and waits until it is ready for
// input, finds its window (a top-level window on the screen whose _NET_WM_PID is the
// program's), and asks it to close as a window manager's close box does: a
// WM_DELETE_WINDOW message. The time runs from that request to the moment the process
// has ended (its pidfd readable); a program that is not gone within 10 s, or ends with a
// status other than 0, fails the bench. Medians over interleaved repetitions (30 unless
// --benchmark_repetitions says otherwise) and their ratios are printed at the end.
#include "bench/median_ratio.h"
#include "bench/program_runs.h"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using veil::bench::Clock;
using veil::bench::interruptedBy;

constexpr int defaultRepetitions = 30;
constexpr auto exitTimeout = std::chrono::seconds(10);

std::unique_ptr<veil::bench::ProgramRuns> runs;

// The display, as a window manager sees it.
class Display {
  public:
    Display() : c_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(c_))
            throw std::runtime_error("cannot open the display");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        pid_ = intern("_NET_WM_PID");
        protocols_ = intern("WM_PROTOCOLS");
        deleteWindow_ = intern("WM_DELETE_WINDOW");
    }
    ~Display() { xcb_disconnect(c_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // The program's window on the screen, waiting up to 2 s for it to be there.
    std::optional<xcb_window_t> windowOf(pid_t pid)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        do {
            if (const auto w = find(pid))
                return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    // What a window manager sends when its close box is clicked.
    void askToClose(xcb_window_t window)
    {
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = window;
        m.type = protocols_;
        m.data.data32[0] = deleteWindow_;
        m.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
        xcb_flush(c_);
    }

  private:
    template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

    xcb_atom_t intern(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return r ? r->atom : XCB_NONE;
    }

    std::optional<xcb_window_t> find(pid_t pid)
    {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr),
                                           &std::free);
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            Reply<xcb_get_window_attributes_reply_t> a(
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr),
                &std::free);
            if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->override_redirect)
                continue;
            Reply<xcb_get_property_reply_t> p(
                xcb_get_property_reply(
                    c_, xcb_get_property(c_, 0, children[i], pid_, XCB_ATOM_CARDINAL, 0, 1), nullptr),
                &std::free);
            if (p && p->format == 32 && xcb_get_property_value_length(p.get()) == 4 &&
                *static_cast<const std::uint32_t*>(xcb_get_property_value(p.get())) == std::uint32_t(pid))
                return children[i];
        }
        return std::nullopt;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pid_ = XCB_NONE, protocols_ = XCB_NONE, deleteWindow_ = XCB_NONE;
};

std::unique_ptr<Display> display;

struct Close {
    std::optional<double> seconds; // close request to the end of the process
    std::string failure;
};

Close timeToClose(const std::string& program)
{
    veil::bench::Started s = runs->startReady(program);
    if (!s.failure.empty())
        return {std::nullopt, s.failure};
    const auto window = display->windowOf(s.child->pid());
    if (!window)
        return {std::nullopt, program + " showed no window of its own"};
    const auto asked = Clock::now();
    display->askToClose(*window);
    const auto ended =
        s.child->waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(exitTimeout));
    if (!ended)
        return {std::nullopt, interruptedBy != 0 ? std::string("interrupted")
                                                 : program + " still ran 10 s after it was asked to close"};
    const int status = s.child->status();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {std::nullopt, program + " did not end well after the close request (status " +
                                  std::to_string(status) + ")"};
    return {std::chrono::duration<double>(*ended - asked).count(), {}};
}

void measure(benchmark::State& state, std::string_view name)
{
    const std::string program = runs->path(name);
    for (auto _ : state) {
        if (interruptedBy != 0) {
            state.SkipWithError("interrupted");
            break;
        }
        const Close close = timeToClose(program);
        if (!close.seconds) {
            state.SkipWithError(close.failure.c_str());
            break;
        }
        state.SetIterationTime(*close.seconds);
    }
}

} // namespace

int main(int argc, char** argv)
{
    veil::bench::registerProgramBenchmarks(measure);
    if (!veil::bench::initialiseProgramBench(argc, argv, defaultRepetitions))
        return 1;
    int status = 0;
    try {
        display = std::make_unique<Display>();
        runs = std::make_unique<veil::bench::ProgramRuns>(
            "veil-close-bench",
            std::vector<std::string>{VEIL_FLOOR_BINARY, VEIL_EDITOR_BINARY, VEIL_VIEWER_BINARY});
        veil::bench::runProgramBenchmarks(
            *runs, [](const std::string& program) { return timeToClose(program).failure; },
            "close request to the end of the process", 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "close_bench: %s\n", e.what());
        status = 1;
    }
    runs.reset();
    display.reset();
    benchmark::Shutdown();
    veil::bench::raiseInterruption();
    return status;
}
