// Drops URIs on a window the way a file manager does, over the X drag-and-drop protocol
// (XDND): enter, position, drop, the data handed over as text/uri-list, finished.
//
// Usage: xdnd_drop WINDOW X Y URI...
//   WINDOW is the target's X window id (decimal or 0x hex); X Y a point inside it.
// Exit status: 0 when the target took the drop and said it was finished, 3 when it refused it
// (its status said it would not take it; the drag is then left with a leave message), 1 on
// any other failure (no such window, not drop-aware, no answer within 10 s).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long kVersion = 5;

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

class Drag {
public:
    Drag(Display* display, Window target, std::string uriList)
        : d_(display), target_(target), data_(std::move(uriList))
    {
        aware_ = Intern("XdndAware");
        selection_ = Intern("XdndSelection");
        enter_ = Intern("XdndEnter");
        position_ = Intern("XdndPosition");
        status_ = Intern("XdndStatus");
        leave_ = Intern("XdndLeave");
        drop_ = Intern("XdndDrop");
        finished_ = Intern("XdndFinished");
        copy_ = Intern("XdndActionCopy");
        uriList_ = Intern("text/uri-list");
        source_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d_, source_, PropertyChangeMask);
    }
    ~Drag() { XDestroyWindow(d_, source_); }

    // Runs the whole drag; returns the exit status.
    int Run(int x, int y)
    {
        long version = 0;
        if (!TargetVersion(version)) {
            std::fprintf(stderr, "xdnd_drop: window 0x%lx is not drop-aware\n", target_);
            return 1;
        }
        const Time now = ServerTime();
        XSetSelectionOwner(d_, selection_, source_, now);
        if (XGetSelectionOwner(d_, selection_) != source_) {
            std::fprintf(stderr, "xdnd_drop: cannot own the drag's selection\n");
            return 1;
        }
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(d_, target_, DefaultRootWindow(d_), x, y, &rootX, &rootY, &child);

        Send(enter_, {static_cast<long>(source_), std::min(version, kVersion) << 24,
                      static_cast<long>(uriList_), 0, 0});
        Send(position_, {static_cast<long>(source_), 0, (long(rootX) << 16) | rootY,
                         static_cast<long>(now), static_cast<long>(copy_)});
        XEvent status;
        if (!WaitFor(status_, status))
            return Fail("no status after the position");
        if (!(status.xclient.data.l[1] & 1)) {
            Send(leave_, {static_cast<long>(source_), 0, 0, 0, 0});
            XSync(d_, False);
            std::printf("refused\n");
            return 3;
        }
        Send(drop_, {static_cast<long>(source_), 0, static_cast<long>(now), 0, 0});
        XEvent finished;
        if (!WaitFor(finished_, finished))
            return Fail("no finished message after the drop");
        std::printf("dropped\n");
        return 0;
    }

private:
    ::Atom Intern(const char* name) { return XInternAtom(d_, name, False); }

    int Fail(const char* what)
    {
        std::fprintf(stderr, "xdnd_drop: %s\n", what);
        return 1;
    }

    // The protocol version of the target, from its XdndAware property.
    bool TargetVersion(long& version)
    {
        ::Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(d_, target_, aware_, 0, 1, False, AnyPropertyType, &type, &format,
                               &items, &after, &value) != Success || !value)
            return false;
        version = items ? static_cast<long>(*reinterpret_cast<::Atom*>(value)) : 0;
        XFree(value);
        return items > 0;
    }

    // A server timestamp: the time of a change to a property of our own window.
    Time ServerTime()
    {
        const ::Atom stamp = Intern("XDND_DROP_TIMESTAMP");
        XChangeProperty(d_, source_, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
        XEvent e;
        XWindowEvent(d_, source_, PropertyChangeMask, &e);
        return e.xproperty.time;
    }

    void Send(::Atom type, const std::vector<long>& l)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d_;
        e.xclient.window = target_;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        for (size_t i = 0; i < l.size() && i < 5; ++i)
            e.xclient.data.l[i] = l[i];
        XSendEvent(d_, target_, False, NoEventMask, &e);
        XFlush(d_);
    }

    // Hands the URI list to whoever asks for the drag's selection.
    void Answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = d_;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const ::Atom property = request.property != None ? request.property : request.target;
        if (request.target == uriList_) {
            XChangeProperty(d_, request.requestor, property, uriList_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data_.data()),
                            static_cast<int>(data_.size()));
            reply.xselection.property = property;
        } else if (request.target == Intern("TARGETS")) {
            const ::Atom targets[] = {uriList_};
            XChangeProperty(d_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(targets), 1);
            reply.xselection.property = property;
        }
        XSendEvent(d_, request.requestor, False, NoEventMask, &reply);
        XFlush(d_);
    }

    // Handles selection requests until a client message of `type` reaches the source window,
    // for up to 10 seconds.
    bool WaitFor(::Atom type, XEvent& got)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(d_)) {
                XNextEvent(d_, &got);
                if (got.type == SelectionRequest)
                    Answer(got.xselectionrequest);
                else if (got.type == ClientMessage && got.xclient.message_type == type)
                    return true;
            }
            struct timespec pause = {0, 10'000'000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    Display* d_;
    Window target_;
    std::string data_;
    Window source_ = 0;
    ::Atom aware_, selection_, enter_, position_, status_, leave_, drop_, finished_, copy_,
        uriList_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW X Y URI...\n");
        return 1;
    }
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "xdnd_drop: cannot open the display\n");
        return 1;
    }
    const Window target = std::strtoul(argv[1], nullptr, 0);
    std::string uris;
    for (int i = 4; i < argc; ++i)
        uris += std::string(argv[i]) + "\r\n";
    Drag drag(display.get(), target, uris);
    return drag.Run(std::atoi(argv[2]), std::atoi(argv[3]));
}
