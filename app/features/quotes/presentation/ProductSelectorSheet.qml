pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarnwell

// The bottom sheet from which a new quote of one product starts.
Drawer {
    id: root
    objectName: "productSelector"

    readonly property ProductListView productList: ProductListView {}
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    parent: Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.min(sheet.implicitHeight + 24, (parent ? parent.height : 0) * 0.6)
    modal: true
    dragMargin: 0
    onAboutToShow: root.productList.load()

    background: Rectangle {
        color: root.theme.surface
        radius: 16
        Rectangle { // square off the bottom corners
            anchors.bottom: parent.bottom
            width: parent.width
            height: 16
            color: root.theme.surface
        }
    }

    ColumnLayout {
        id: sheet
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        PlainLabel {
            text: qsTr("Select Product")
            font.pixelSize: 18
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Layout.leftMargin: 8
            Layout.topMargin: 8
        }
        BusyIndicator {
            objectName: "productsSpinner"
            visible: root.productList.loading
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }
        PlainLabel {
            objectName: "productsError"
            visible: root.productList.errorText !== ""
            text: qsTr("Failed to load products: %1").arg(root.productList.errorText)
            color: AppTheme.error
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: 8
        }
        ListView {
            id: products
            objectName: "productsList"
            visible: count > 0
            model: root.productList.products
            clip: true
            implicitHeight: contentHeight
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: product
                required property var modelData
                required property int index
                objectName: "product_" + product.modelData.code
                width: ListView.view.width
                text: product.modelData.title
                icon.source: AppTheme.icon("description")
                icon.color: AppTheme.primary
                Accessible.name: text
                contentItem: RowLayout {
                    spacing: 16
                    IconImage {
                        source: product.icon.source
                        sourceSize.width: 24
                        sourceSize.height: 24
                        color: product.icon.color
                    }
                    PlainLabel {
                        objectName: "productTitle"
                        text: product.text
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                onClicked: {
                    const code = product.modelData.code
                    root.close()
                    root.productList.choose(code)
                }
            }
        }
    }
}
