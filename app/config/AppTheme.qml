pragma Singleton
import QtQuick
import QtQuick.Controls.Material
import Tarnwell

// Brand colours and the two themes; screens pick one by the resolved Material theme.
QtObject {
    readonly property color seed: "#5FB600"
    readonly property color primary: "#5FB600"
    readonly property color secondary: "#1B365D"
    readonly property color error: "#D32F2F"
    readonly property color grey300: "#E0E0E0"
    readonly property int themeAnimationMs: 200

    readonly property QtObject lightTheme: QtObject {
        readonly property bool dark: false
        readonly property color background: "#F7F9F4"
        readonly property color surface: "#FFFFFF"
        readonly property color textColor: "#1A1C18"
        readonly property color subtle: "#6B6F68"
        readonly property color topBarBackground: "#5FB600"
        readonly property color topBarForeground: "#FFFFFF"
        readonly property color fieldBorder: "#E0E0E0"
        readonly property color navSelected: "#5FB600"
        readonly property color navUnselected: "#8A8A8A"
        readonly property color errorTint: "#FDECEC"
        readonly property url logo: "qrc:/qt/qml/Tarnwell/assets/images/logo.png"
    }

    readonly property QtObject darkTheme: QtObject {
        readonly property bool dark: true
        readonly property color background: "#1A1C18"
        readonly property color surface: "#242622"
        readonly property color textColor: "#E3E3DC"
        readonly property color subtle: "#A3A7A0"
        readonly property color topBarBackground: "#242622"
        readonly property color topBarForeground: "#E3E3DC"
        readonly property color fieldBorder: "#5C605A"
        readonly property color navSelected: "#7FD32A"
        readonly property color navUnselected: "#9E9E9E"
        readonly property color errorTint: "#3B2222"
        readonly property url logo: "qrc:/qt/qml/Tarnwell/assets/images/logo-dark.png"
    }

    function of(isDark) {
        return isDark ? darkTheme : lightTheme
    }

    function icon(name) {
        return "qrc:/qt/qml/Tarnwell/assets/icons/" + name + ".svg"
    }

    // The desktop's light or dark setting; without one the toolkit's own guess stands.
    readonly property DesktopColorScheme desktopScheme: DesktopColorScheme {}
    readonly property int materialTheme: desktopScheme.preference === DesktopColorScheme.PreferDark
                                         ? Material.Dark
                                         : desktopScheme.preference === DesktopColorScheme.PreferLight
                                           ? Material.Light : Material.System
}
