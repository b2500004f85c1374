import QtQuick
import Tarnwell

// Quote pages above the shell; their screens arrive with the quotes feature.
AppPage {
    id: root

    header: AppTopBar {
        title: root.title
        showBack: true
        onBackClicked: root.router.back()
    }
}
