pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The tab shell: one page stack per tab, all kept alive, and the bottom navigation bar.
AppPage {
    id: root
    objectName: "mainShell"
    title: "Tarnwell"

    readonly property var destinations: [
        { label: qsTr("Dashboard"), icon: "dashboard_outline", selectedIcon: "dashboard", name: "dashboard" },
        { label: qsTr("Quotes"), icon: "request_quote_outline", selectedIcon: "request_quote", name: "quotes" },
        { label: qsTr("Settings"), icon: "settings_outline", selectedIcon: "settings", name: "settings" }
    ]

    Component { id: dashboardScreen; DashboardScreen {} }
    Component { id: quoteListScreen; QuoteListScreen {} }
    Component { id: settingsScreen; SettingsScreen {} }

    function screenFor(name) {
        switch (name) {
        case "dashboard": return dashboardScreen
        case "quotes": return quoteListScreen
        default: return settingsScreen
        }
    }

    StackLayout {
        id: tabs
        anchors.fill: parent
        currentIndex: root.router ? root.router.currentTab : 0

        Repeater {
            model: 3
            delegate: StackView {
                id: tabStack
                required property int index
                objectName: "tabStack" + index
                readonly property var pages: root.router ? root.router.tabPages[index] : []
                Component.onCompleted: {
                    const first = tabStack.pages[0]
                    tabStack.push(root.screenFor(first.name),
                         { pageKey: first.name + "|" + first.location, params: first.params, router: root.router },
                         StackView.Immediate)
                }
            }
        }
    }

    footer: TabBar {
        id: nav
        objectName: "bottomNavigation"
        currentIndex: tabs.currentIndex
        Material.accent: root.theme.navSelected
        position: TabBar.Footer

        Repeater {
            model: root.destinations
            delegate: TabButton {
                id: destination
                required property var modelData
                required property int index
                readonly property bool selected: nav.currentIndex === destination.index
                objectName: "nav_" + destination.modelData.name
                text: destination.modelData.label
                Accessible.name: destination.modelData.label
                display: AbstractButton.TextUnderIcon
                icon.source: AppTheme.icon(destination.selected ? destination.modelData.selectedIcon
                                                                : destination.modelData.icon)
                icon.color: destination.selected ? root.theme.navSelected : root.theme.navUnselected
                Material.foreground: destination.selected ? root.theme.navSelected : root.theme.navUnselected
                font.pixelSize: 12
                font.capitalization: Font.MixedCase
                onClicked: root.router.selectTab(destination.index)
            }
        }
    }
}
