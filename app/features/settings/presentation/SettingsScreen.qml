import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// Account, preferences and information rows, and the way to sign out.
AppPage {
    id: root
    objectName: "settingsScreen"
    title: qsTr("Settings")

    readonly property string userName: AppContainer.authState.userName || qsTr("User")

    readonly property SettingsScreenState settingsState: SettingsScreenState {}
    // The meter listens only while this screen is the one shown.
    readonly property MicrophoneSettingsState microphoneState: MicrophoneSettingsState {
        metering: root.visible
    }

    header: AppTopBar { title: qsTr("Settings") }

    ScrollView {
        id: scroll
        objectName: "settingsScroll"
        anchors.fill: parent
        contentWidth: availableWidth

        // A readable width on wide windows, centred as on the dashboard.
        ColumnLayout {
            width: Math.min(scroll.availableWidth, 720)
            x: (scroll.availableWidth - width) / 2
            spacing: 0

            SectionHeader { title: qsTr("Account") }
            SettingsRow {
                objectName: "profileRow"
                iconName: "person"
                avatar: true
                title: root.userName
                subtitle: qsTr("View profile")
                chevron: true
            }
            MenuSeparator { Layout.fillWidth: true }

            SectionHeader { title: qsTr("Preferences") }
            SettingsRow {
                iconName: "notifications"
                title: qsTr("Push Notifications")
                subtitle: qsTr("Receive quote status updates")
                trailingComponent: Component {
                    Switch {
                        objectName: "pushSwitch"
                        checked: true
                        Accessible.name: qsTr("Push Notifications")
                        // The switch only shows the state; it stays on.
                        onToggled: checked = true
                    }
                }
            }
            SettingsRow { iconName: "language"; title: qsTr("Currency"); subtitle: "USD"; chevron: true }
            SettingsRow { iconName: "assistant"; title: qsTr("Voice AI"); subtitle: qsTr("Powered by Tarnwell"); smallSubtitle: true }
            MenuSeparator { Layout.fillWidth: true }

            SectionHeader { title: qsTr("Microphone") }
            MicrophoneSection { microphone: root.microphoneState }
            MenuSeparator { Layout.fillWidth: true }

            SectionHeader { title: qsTr("About") }
            SettingsRow { iconName: "info"; title: qsTr("App Version"); subtitle: "1.0.0 (Build 1)" }
            SettingsRow { iconName: "description"; title: qsTr("Terms of Service"); chevron: true }
            SettingsRow { iconName: "privacy"; title: qsTr("Privacy Policy"); chevron: true }
            MenuSeparator { Layout.fillWidth: true }

            SettingsRow {
                objectName: "signOutRow"
                iconName: "logout"
                title: qsTr("Sign Out")
                tint: AppTheme.error
                enabled: !root.settingsState.isSigningOut
                onClicked: signOutDialog.open()
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    Dialog {
        id: signOutDialog
        objectName: "signOutDialog"
        title: qsTr("Sign Out")
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(400, root.width - 48)

        PlainLabel {
            text: qsTr("Are you sure you want to sign out?")
            wrapMode: Text.Wrap
            width: parent.width
        }

        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelSignOut"
                text: qsTr("Cancel")
                flat: true
                Accessible.name: text
                font.capitalization: Font.MixedCase
                Layout.bottomMargin: 8
                onClicked: signOutDialog.reject()
            }
            Button {
                objectName: "confirmSignOut"
                text: qsTr("Sign Out")
                highlighted: true
                Accessible.name: text
                font.capitalization: Font.MixedCase
                Material.accent: AppTheme.primary
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                onClicked: signOutDialog.accept()
            }
        }
        // The dialog closes first, then the broker is signed out.
        onAccepted: root.settingsState.signOut()
    }
}
