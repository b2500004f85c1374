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

    readonly property string userName: AppContainer.authState.userName || "User"

    readonly property SettingsScreenState settingsState: SettingsScreenState {}

    header: AppTopBar { title: "Settings" }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 0

            SectionHeader { title: "Account" }
            SettingsRow {
                objectName: "profileRow"
                iconName: "person"
                avatar: true
                title: root.userName
                subtitle: "View profile"
                chevron: true
            }
            MenuSeparator { Layout.fillWidth: true }

            SectionHeader { title: "Preferences" }
            SettingsRow {
                iconName: "notifications"
                title: "Push Notifications"
                subtitle: "Receive quote status updates"
                trailingComponent: Component {
                    Switch {
                        objectName: "pushSwitch"
                        checked: true
                        Accessible.name: "Push Notifications"
                        // The switch only shows the state; it stays on.
                        onToggled: checked = true
                    }
                }
            }
            SettingsRow { iconName: "language"; title: "Currency"; subtitle: "USD"; chevron: true }
            SettingsRow { iconName: "assistant"; title: "Voice AI"; subtitle: "Powered by Tarnwell"; smallSubtitle: true }
            MenuSeparator { Layout.fillWidth: true }

            SectionHeader { title: "About" }
            SettingsRow { iconName: "info"; title: "App Version"; subtitle: "1.0.0 (Build 1)" }
            SettingsRow { iconName: "description"; title: "Terms of Service"; chevron: true }
            SettingsRow { iconName: "privacy"; title: "Privacy Policy"; chevron: true }
            MenuSeparator { Layout.fillWidth: true }

            SettingsRow {
                objectName: "signOutRow"
                iconName: "logout"
                title: "Sign Out"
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
        title: "Sign Out"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(400, root.width - 48)

        Label {
            text: "Are you sure you want to sign out?"
            wrapMode: Text.Wrap
            width: parent.width
        }

        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelSignOut"
                text: "Cancel"
                flat: true
                Accessible.name: text
                font.capitalization: Font.MixedCase
                Layout.bottomMargin: 8
                onClicked: signOutDialog.reject()
            }
            Button {
                objectName: "confirmSignOut"
                text: "Sign Out"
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
