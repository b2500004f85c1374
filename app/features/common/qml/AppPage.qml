import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// A page the router shows: its key in the page stack, its route parameters and its router.
Page {
    id: root

    property string pageKey
    property var params: ({})
    property var router

    // Screen readers announce the page by this name when it comes to the front.
    Accessible.name: root.title
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    background: Rectangle { color: root.theme.background }
}
