#include "app/DisplayWatch.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cerrno>
#include <thread>

#include "platform/crash/ProcessControl.h"

namespace app {

void WatchDisplay() {
  auto* guiApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!guiApp) return;
  auto* x11 = guiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  const int fd = xcb_get_file_descriptor(x11->connection());
  if (fd < 0) return;
  // Only poll() touches the connection here: the plugin owns it and may close it at any time.
  // Nothing is read, so no event is taken from the plugin's own reader.
  std::thread([fd] {
    for (;;) {
      pollfd p{fd, POLLRDHUP, 0};
      if (::poll(&p, 1, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Closed by the program itself: it is ending in order.
      if (p.revents & POLLNVAL) return;
      if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) {
        crash::ArmEndingDeadline(kDisplayLostStatus, crash::kEndingBoundMs);
        return;
      }
    }
  }).detach();
}

}  // namespace app
