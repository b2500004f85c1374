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
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    background: Rectangle { color: root.theme.background }
}
