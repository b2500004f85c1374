import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// Sign-in: e-mail, password, remember me. Success changes the signed-in state and the route
// table moves on by itself.
AppPage {
    id: root
    objectName: "loginScreen"
    title: qsTr("Sign In")

    readonly property LoginScreenState loginState: LoginScreenState {}

    function submit() {
        if (!root.loginState.isLoading)
            root.loginState.handleLogin()
    }

    Flickable {
        id: scroll
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Item {
            width: scroll.width
            height: scroll.contentHeight

        ColumnLayout {
            id: column
            width: Math.min(400, scroll.width - 48)
            anchors.centerIn: parent
            spacing: 16

            Image {
                objectName: "logo"
                source: root.theme.logo
                Layout.preferredHeight: 80
                Layout.preferredWidth: 80 * (implicitHeight > 0 ? implicitWidth / implicitHeight : 3)
                Layout.alignment: Qt.AlignHCenter
                fillMode: Image.PreserveAspectFit
                // Decoded at the size shown: a mipmapped texture cost the first frame about 80 ms
                // and 4 MiB on a software renderer.
                sourceSize.height: 80 * Screen.devicePixelRatio
                smooth: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "Tarnwell"
            }

            PlainLabel {
                text: qsTr("Insurance Broker Portal")
                color: root.theme.subtle
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.bottomMargin: 16
            }

            Rectangle {
                objectName: "errorBox"
                visible: root.loginState.errorMessage !== ""
                Layout.fillWidth: true
                implicitHeight: errorRow.implicitHeight + 24
                radius: 8
                color: root.theme.errorTint
                border.color: root.theme.errorBorder
                Accessible.role: Accessible.AlertMessage
                Accessible.name: root.loginState.errorMessage

                RowLayout {
                    id: errorRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    IconLabel {
                        icon.source: AppTheme.icon("error")
                        icon.color: AppTheme.error
                        icon.width: 20
                        icon.height: 20
                        Layout.alignment: Qt.AlignTop
                    }
                    PlainLabel {
                        objectName: "errorText"
                        text: root.loginState.errorMessage
                        color: AppTheme.error
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }

            AppTextField {
                id: email
                objectName: "emailField"
                label: qsTr("Email")
                leadingIcon: "email"
                errorText: root.loginState.emailError
                text: root.loginState.email
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                Layout.fillWidth: true
                onEdited: (value) => root.loginState.email = value
                onAccepted: password.field.forceActiveFocus()
                KeyNavigation.tab: password.field
            }

            AppTextField {
                id: password
                objectName: "passwordField"
                label: qsTr("Password")
                leadingIcon: "lock"
                errorText: root.loginState.passwordError
                text: root.loginState.password
                echoMode: root.loginState.obscurePassword ? TextInput.Password : TextInput.Normal
                trailingIcon: root.loginState.obscurePassword ? "visibility" : "visibility_off"
                trailingToolTip: root.loginState.obscurePassword ? qsTr("Show password") : qsTr("Hide password")
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                Layout.fillWidth: true
                onEdited: (value) => root.loginState.password = value
                onAccepted: root.submit()
                onTrailingClicked: root.loginState.obscurePassword = !root.loginState.obscurePassword
                KeyNavigation.tab: remember
            }

            CheckBox {
                id: remember
                objectName: "rememberMe"
                text: qsTr("Remember me")
                Accessible.name: text
                checked: root.loginState.rememberMe
                onToggled: root.loginState.rememberMe = (checkState === Qt.Checked)
                Keys.onReturnPressed: root.submit()
                Keys.onEnterPressed: root.submit()
                KeyNavigation.tab: signIn
                Layout.leftMargin: -8
            }

            Button {
                id: signIn
                objectName: "signInButton"
                text: qsTr("Sign In")
                Accessible.name: text
                highlighted: true
                enabled: !root.loginState.isLoading
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                font.pixelSize: 16
                font.capitalization: Font.MixedCase
                Material.accent: AppTheme.primary
                Material.foreground: root.theme.onFill
                contentItem: Item {
                    implicitHeight: 24
                    PlainLabel {
                        anchors.centerIn: parent
                        visible: !root.loginState.isLoading
                        text: signIn.text
                        color: root.theme.onFill
                        font: signIn.font
                    }
                    BusyIndicator {
                        objectName: "signInProgress"
                        anchors.centerIn: parent
                        visible: root.loginState.isLoading
                        running: visible
                        width: 28
                        height: 28
                        Material.accent: root.theme.onFill
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: signIn.enabled ? (signIn.down ? Qt.darker(AppTheme.primary, 1.1) : AppTheme.primary)
                                          : root.theme.disabledPrimary
                    border.width: signIn.visualFocus ? 2 : 0
                    border.color: AppTheme.secondary
                }
                onClicked: root.submit()
                Keys.onReturnPressed: root.submit()
                Keys.onEnterPressed: root.submit()
            }
        }
        }
    }

    Component.onCompleted: email.field.forceActiveFocus()
}
