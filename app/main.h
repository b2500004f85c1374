#pragma once
// The application's entry, run by the host once its window and engine exist.

#include <qcoro/qcorotask.h>

class QQuickView;

namespace tarnwell::platform {
class ChannelRegistry;
}

namespace tarnwell::app {

// Fixes the environment, starts push messaging when it can, and shows the root in a fresh
// container. Completes once the root is loaded.
QCoro::Task<> main(QQuickView* view, platform::ChannelRegistry* channels);

// Whether push messaging initialised at start; fixed once main has run.
bool firebaseInitialized();

QCoro::Task<> _initializeFirebase(platform::ChannelRegistry* channels);

} // namespace tarnwell::app
