import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// One fixed language of the slip viewer's selector, usable only when the service offers it.
Button {
    id: root

    required property string language
    required property SlipViewerScreenState slip
    readonly property bool selected: slip.selectedLanguage === language

    objectName: "language_" + language
    text: language.toUpperCase()
    enabled: slip.availableLanguages.length > 0 && slip.offers(language) // re-evaluated when the list changes
    flat: !selected
    highlighted: selected
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)
    Material.accent: theme.onFill
    Material.foreground: selected ? AppTheme.primary : theme.onFill
    Accessible.name: text
    Accessible.checked: selected
    implicitWidth: 56
    onClicked: slip._onLanguageChanged(language)
}
