import QtQuick
import QtQuick.Controls
import QtTest
import Tarnwell
import TarnwellTest

// The login screen driven through its controls against the sandbox.
Item {
    id: stage
    width: 800
    height: 700

    TestCase {
        id: testCase
        name: "LoginScreen"
        when: windowShown

        Component { id: loginComponent; LoginScreen { anchors.fill: parent } }

        function open() {
            const screen = createTemporaryObject(loginComponent, stage)
            verify(screen)
            waitForRendering(screen)
            return screen
        }

        function child(screen, name) {
            const item = findChild(screen, name)
            verify(item, name)
            return item
        }

        function type(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function fill(screen, email, password) {
            const e = child(screen, "emailFieldInput")
            e.forceActiveFocus()
            e.selectAll()
            type(email)
            const p = child(screen, "passwordFieldInput")
            p.forceActiveFocus()
            p.selectAll()
            type(password)
        }

        function initTestCase() {
            TestSupport.captureLog()
        }

        function init() {
            TestSupport.wipe()
            TestSupport.resetSandbox()
            TestSupport.clearLog()
            if (AppContainer.authState.isAuthenticated)
                TestSupport.signOut()
        }

        function test_validation_data() {
            return [
                { tag: "empty email", email: "", password: "x", emailError: "Please enter your email", passwordError: "" },
                { tag: "no at sign", email: "broker.example.com", password: "x", emailError: "Please enter a valid email", passwordError: "" },
                { tag: "only spaces pass the first rule", email: "   ", password: "x", emailError: "Please enter a valid email", passwordError: "" },
                { tag: "empty password", email: "a@b.c", password: "", emailError: "", passwordError: "Please enter your password" },
            ]
        }
        function test_validation(data) {
            const screen = open()
            fill(screen, data.email, data.password)
            mouseClick(child(screen, "signInButton"))
            compare(child(screen, "emailFieldError").visible, data.emailError !== "")
            compare(child(screen, "emailFieldError").text, data.emailError)
            compare(child(screen, "passwordFieldError").text, data.passwordError)
            compare(TestSupport.count("/api/v1/auth/login"), 0)
        }

        function test_refusedSignInKeepsTheFieldsAndShowsTheServiceMessage() {
            const screen = open()
            fill(screen, TestSupport.demoEmail(), "Not-the-password-9")
            mouseClick(child(screen, "signInButton"))
            const box = child(screen, "errorBox")
            tryCompare(box, "visible", true, 5000)
            compare(child(screen, "errorText").text, "Invalid email or password")
            compare(child(screen, "emailFieldInput").text, TestSupport.demoEmail())
            compare(child(screen, "passwordFieldInput").text, "Not-the-password-9")
            verify(!AppContainer.authState.isAuthenticated)
        }

        function test_errorBoxClearsOnTheNextSubmit() {
            const screen = open()
            TestSupport.addFault({ mode: "status", path: "/api/v1/auth/login", status: 500,
                                   body: "Service down for maintenance", contentType: "text/plain" })
            fill(screen, TestSupport.demoEmail(), TestSupport.demoPassword())
            mouseClick(child(screen, "signInButton"))
            tryCompare(child(screen, "errorText"), "text", "Login failed", 5000)
            TestSupport.addFault({ mode: "delay", path: "/api/v1/auth/login", delayMs: 1500, status: 401,
                                   body: "{\"message\":\"Nope\"}", contentType: "application/json" })
            mouseClick(child(screen, "signInButton"))
            compare(child(screen, "errorBox").visible, false)
            // While the sign-in runs the button is disabled and shows progress.
            compare(child(screen, "signInButton").enabled, false)
            compare(child(screen, "signInProgress").visible, true)
            tryCompare(child(screen, "signInButton"), "enabled", true, 5000)
        }

        function test_rememberedAddressPrefills() {
            TestSupport.setRememberedEmail("broker@office.test")
            const screen = open()
            tryCompare(child(screen, "emailFieldInput"), "text", "broker@office.test", 3000)
            compare(child(screen, "rememberMe").checked, true)
        }

        function test_signInRemembersOrForgetsTheAddress_data() {
            return [ { tag: "ticked remembers", tick: true }, { tag: "unticked forgets", tick: false } ]
        }
        function test_signInRemembersOrForgetsTheAddress(data) {
            TestSupport.setRememberedEmail("old@office.test")
            const screen = open()
            tryCompare(child(screen, "rememberMe"), "checked", true, 3000)
            fill(screen, "  " + TestSupport.demoEmail() + " ", TestSupport.demoPassword())
            if (!data.tick)
                mouseClick(child(screen, "rememberMe"))
            mouseClick(child(screen, "signInButton"))
            tryCompare(AppContainer.authState, "isAuthenticated", true, 5000)
            compare(AppContainer.authState.userName, TestSupport.demoName())
            const expected = data.tick ? TestSupport.demoEmail() : ""
            tryVerify(() => TestSupport.rememberedEmail() === expected, 3000, "remembered address")
            // Push is off in this build: a sign-in makes no push call.
            verify(!TestSupport.logContains("[LOGIN] Push"))
        }

        function test_keyboardOnlySignIn() {
            const screen = open()
            const email = child(screen, "emailFieldInput")
            email.forceActiveFocus()
            type(TestSupport.demoEmail())
            keyClick(Qt.Key_Tab)
            verify(child(screen, "passwordFieldInput").activeFocus)
            type(TestSupport.demoPassword())
            keyClick(Qt.Key_Return)
            tryCompare(AppContainer.authState, "isAuthenticated", true, 5000)
        }

        function test_passwordVisibilityToggle() {
            const screen = open()
            const input = child(screen, "passwordFieldInput")
            compare(input.echoMode, TextInput.Password)
            const toggle = child(screen, "passwordFieldTrailingButton")
            compare(toggle.Accessible.name, "Show password")
            mouseClick(toggle)
            compare(input.echoMode, TextInput.Normal)
            compare(toggle.Accessible.name, "Hide password")
        }

        function test_controlsCarryTheirLabelsAsAccessibleNames() {
            const screen = open()
            compare(child(screen, "emailFieldInput").Accessible.name, "Email")
            compare(child(screen, "passwordFieldInput").Accessible.name, "Password")
            compare(child(screen, "rememberMe").Accessible.name, "Remember me")
            compare(child(screen, "signInButton").Accessible.name, "Sign In")
        }

        function cleanupTestCase() {
            const leaks = TestSupport.leaks()
            compare(leaks.length, 0, leaks.join("\n"))
        }
    }
}
