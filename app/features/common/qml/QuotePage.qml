import QtQuick
import Tarnwell

// A quote page above the shell: its title and the way back to where it was opened.
AppPage {
    id: root

    header: AppTopBar {
        title: root.title
        showBack: true
        onBackClicked: root.router.back()
    }
}
