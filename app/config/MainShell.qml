import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The tab shell: one page stack per tab, all kept alive, and the bottom navigation bar.
AppPage {
    id: root
    objectName: "mainShell"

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
                    const first = pages[0]
                    push(root.screenFor(first.name),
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
                required property var modelData
                required property int index
                objectName: "nav_" + modelData.name
                readonly property bool selected: nav.currentIndex === index
                text: modelData.label
                Accessible.name: modelData.label
                display: AbstractButton.TextUnderIcon
                icon.source: AppTheme.icon(selected ? modelData.selectedIcon : modelData.icon)
                icon.color: selected ? root.theme.navSelected : root.theme.navUnselected
                Material.foreground: selected ? root.theme.navSelected : root.theme.navUnselected
                font.pixelSize: 12
                font.capitalization: Font.MixedCase
                onClicked: root.router.selectTab(index)
            }
        }
    }
}
