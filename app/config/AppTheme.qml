pragma Singleton
import QtQuick
import QtQuick.Controls.Material
import Tarnwell

// Brand colours and the two themes; screens pick one by the resolved Material theme. Every
// colour a screen shows comes from here, status colours included.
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
        readonly property color errorBorder: "#80D32F2F"
        readonly property color avatarTint: "#265FB600"
        readonly property color disabledPrimary: "#805FB600"
        readonly property color onFill: "#FFFFFF"
        readonly property color divider: "#EEEEEE"
        readonly property color secondaryText: "#757575"
        readonly property color faintText: "#9E9E9E"
        readonly property color strongText: "#212121"
        readonly property color amountText: "#000000"
        readonly property color premiumText: "#388E3C"
        readonly property color tableHeader: "#2C3E50"
        readonly property color tableHeaderText: "#FFFFFF"
        readonly property color slipButton: "#17A2B8"
        readonly property color boundFill: "#E8F5E9"
        readonly property color boundText: "#388E3C"
        readonly property color snackbarBackground: "#323232"
        readonly property color snackbarText: "#FFFFFF"
        readonly property color filterActive: "#FFEB3B"
        // Questionnaire controls: a chosen chip or segment, and days in the date picker.
        readonly property color choiceSelectedFill: "#E3F2D0"
        readonly property color choiceSelectedText: "#2E5A00"
        readonly property color daySelectedText: "#FFFFFF"
        // Quote status chips and the dashboard's counters.
        readonly property color statusGreen: "#4CAF50"
        readonly property color statusPurple: "#9C27B0"
        readonly property color statusRed: "#F44336"
        readonly property color statusBlue: "#2196F3"
        readonly property color statusGrey: "#9E9E9E"
        readonly property color statusOrange: "#FF9800"
        // Option status chips: solid fills under white text.
        readonly property color optionQuoted: "#8BC34A"
        readonly property color optionVri: "#17A2B8"
        readonly property color optionReferred: "#FF9800"
        readonly property color optionDeclined: "#F44336"
        readonly property color optionUnknown: "#9E9E9E"
        readonly property color primaryContainer: "#DDF5C4"
        readonly property color primaryContainerText: "#163300"
        readonly property color tonalButton: "#DDF5C4"
        readonly property color tonalButtonText: "#163300"
        readonly property color highlightTint: "#1A5FB600"
        readonly property color highlightBorder: "#805FB600"
        readonly property color listenPulseLow: "#F57C00"
        readonly property color listenPulseHigh: "#FFA726"
        // Industry and company lookups: the result box and the sanctions warning.
        readonly property color lookupBorder: "#E0E0E0"
        readonly property color lookupShadow: "#1F000000"
        readonly property color sanctionsBorder: "#FFCC80"
        readonly property color sanctionsBand: "#FFF3E0"
        readonly property color sanctionsIcon: "#F57C00"
        readonly property color sanctionsText: "#E65100"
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
        readonly property color errorBorder: "#80EF9A9A"
        readonly property color avatarTint: "#337FD32A"
        readonly property color disabledPrimary: "#805FB600"
        readonly property color onFill: "#FFFFFF"
        readonly property color divider: "#363934"
        readonly property color secondaryText: "#A3A7A0"
        readonly property color faintText: "#8A8E87"
        readonly property color strongText: "#E3E3DC"
        readonly property color amountText: "#F2F2EC"
        readonly property color premiumText: "#81C784"
        readonly property color tableHeader: "#2C3E50"
        readonly property color tableHeaderText: "#FFFFFF"
        readonly property color slipButton: "#138A9C"
        readonly property color boundFill: "#1E3320"
        readonly property color boundText: "#81C784"
        readonly property color snackbarBackground: "#E3E3DC"
        readonly property color snackbarText: "#1A1C18"
        readonly property color filterActive: "#FFEB3B"
        readonly property color choiceSelectedFill: "#34471F"
        readonly property color choiceSelectedText: "#C5EE9A"
        readonly property color daySelectedText: "#1A1C18"
        readonly property color statusGreen: "#81C784"
        readonly property color statusPurple: "#CE93D8"
        readonly property color statusRed: "#E57373"
        readonly property color statusBlue: "#64B5F6"
        readonly property color statusGrey: "#BDBDBD"
        readonly property color statusOrange: "#FFB74D"
        readonly property color optionQuoted: "#689F38"
        readonly property color optionVri: "#138A9C"
        readonly property color optionReferred: "#EF6C00"
        readonly property color optionDeclined: "#D32F2F"
        readonly property color optionUnknown: "#757575"
        readonly property color primaryContainer: "#2B4A12"
        readonly property color primaryContainerText: "#DDF5C4"
        readonly property color tonalButton: "#2B4A12"
        readonly property color tonalButtonText: "#DDF5C4"
        readonly property color highlightTint: "#267FD32A"
        readonly property color highlightBorder: "#997FD32A"
        readonly property color listenPulseLow: "#F57C00"
        readonly property color listenPulseHigh: "#FFA726"
        readonly property color lookupBorder: "#5C605A"
        readonly property color lookupShadow: "#66000000"
        readonly property color sanctionsBorder: "#B7791F"
        readonly property color sanctionsBand: "#3A2A14"
        readonly property color sanctionsIcon: "#FFB74D"
        readonly property color sanctionsText: "#FFCC80"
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

    // The chip colour of a QuoteStatus value in the given theme.
    function quoteStatusColor(theme, status) {
        switch (status) {
        case QuoteStatus.Quoted:
            return theme.statusGreen
        case QuoteStatus.Vri:
        case QuoteStatus.Refer:
        case QuoteStatus.ForStamping:
            return theme.statusPurple
        case QuoteStatus.Declined:
        case QuoteStatus.NotTakenUp:
            return theme.statusRed
        case QuoteStatus.Bound:
            return theme.statusBlue
        case QuoteStatus.Expired:
            return theme.statusGrey
        default:
            return theme.statusOrange
        }
    }

    // The chip fill of an OptionStatus value in the given theme.
    function optionStatusColor(theme, status) {
        switch (status) {
        case OptionStatus.Quoted:
            return theme.optionQuoted
        case OptionStatus.Vri:
            return theme.optionVri
        case OptionStatus.Referred:
            return theme.optionReferred
        case OptionStatus.Declined:
            return theme.optionDeclined
        default:
            return theme.optionUnknown
        }
    }
}
