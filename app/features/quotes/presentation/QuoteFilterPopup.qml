pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwell

// The quote list's filter: one status and one product, or all of them.
Popup {
    id: root
    objectName: "quoteFilter"

    required property AllQuotesView quotesView

    modal: true
    focus: true
    padding: 16
    width: 320

    // Product titles come from the service: the choices show them as plain text.
    readonly property Component choiceDelegate: ItemDelegate {
        id: choice
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        text: choice.modelData.label
        highlighted: ListView.view ? ListView.view.currentIndex === choice.index : false
        Accessible.name: text
        contentItem: PlainLabel {
            text: choice.text
            elide: Text.ElideRight
        }
    }

    function indexOf(choices, value) {
        for (let i = 0; i < choices.length; ++i)
            if (choices[i].value === value)
                return i
        return 0
    }

    contentItem: ColumnLayout {
        spacing: 12
        PlainLabel {
            text: qsTr("Filter quotes")
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        PlainLabel { text: qsTr("Status") }
        ComboBox {
            objectName: "statusFilter"
            Layout.fillWidth: true
            model: root.quotesView.statusChoices
            textRole: "label"
            valueRole: "value"
            currentIndex: root.indexOf(root.quotesView.statusChoices, root.quotesView.statusFilter)
            Accessible.name: qsTr("Status")
            delegate: root.choiceDelegate
            onActivated: root.quotesView.statusFilter = currentValue
        }
        PlainLabel { text: qsTr("Product") }
        ComboBox {
            objectName: "productFilter"
            Layout.fillWidth: true
            model: root.quotesView.productChoices
            textRole: "label"
            valueRole: "value"
            currentIndex: root.indexOf(root.quotesView.productChoices, root.quotesView.productFilter)
            Accessible.name: qsTr("Product")
            delegate: root.choiceDelegate
            onActivated: root.quotesView.productFilter = currentValue
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "clearFilter"
                text: qsTr("Clear")
                flat: true
                Accessible.name: text
                onClicked: root.quotesView.clearFilter()
            }
            Button {
                text: qsTr("Done")
                highlighted: true
                Accessible.name: text
                onClicked: root.close()
            }
        }
    }
}
