import QtWebEngine

// Keeps nothing on disk: pages of the service carry the broker's token in their address.
WebEngineProfile {
    offTheRecord: true
}
