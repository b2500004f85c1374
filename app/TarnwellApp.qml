import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarnwell

// The root: theme, and the root page stack that follows the current router.
Item {
    id: root
    objectName: "tarnwellApp"

    readonly property var router: AppContainer.router
    readonly property var theme: AppTheme.of(root.Material.theme === Material.Dark)

    Material.theme: AppTheme.materialTheme
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.primary
    Material.background: theme.background
    Material.foreground: theme.textColor

    Rectangle {
        anchors.fill: parent
        color: root.theme.background
        Behavior on color { ColorAnimation { duration: AppTheme.themeAnimationMs } }
    }

    StackView {
        id: rootStack
        objectName: "rootStack"
        anchors.fill: parent
    }

    // Only the login page is compiled with the root: the pages behind sign-in load by address
    // when first shown, so the first frame waits for none of them.
    Component { id: loginPage; LoginScreen {} }
    function pageFor(name) {
        switch (name) {
        case "login": return loginPage
        case "shell": return Qt.resolvedUrl("config/MainShell.qml")
        case "quoteNew":
        case "quoteEdit": return Qt.resolvedUrl("features/quotes/presentation/QuoteFormScreen.qml")
        case "quoteDetail": return Qt.resolvedUrl("features/quotes/presentation/QuoteDetailScreen.qml")
        default: return Qt.resolvedUrl("features/common/qml/RouteErrorPage.qml")
        }
    }

    function keyOf(page) {
        return page.name + "|" + page.location
    }

    // Rebuilds the root stack from the router's pages, keeping the pages they share.
    function sync(fresh) {
        const pages = router ? router.rootPages : []
        let keep = 0
        if (!fresh) {
            while (keep < pages.length && keep < rootStack.depth
                   && rootStack.get(keep, StackView.ForceLoad).pageKey === keyOf(pages[keep]))
                ++keep
        }
        if (keep === 0)
            rootStack.clear(StackView.Immediate)
        else if (rootStack.depth > keep)
            rootStack.pop(rootStack.get(keep - 1), StackView.PopTransition)
        for (let i = keep; i < pages.length; ++i) {
            const props = { pageKey: keyOf(pages[i]), params: pages[i].params, router: router }
            rootStack.push(pageFor(pages[i].name), props,
                           i === keep && keep > 0 ? StackView.PushTransition : StackView.Immediate)
        }
    }

    onRouterChanged: sync(true)
    Connections {
        target: root.router
        function onChanged() { root.sync(false) }
        function onAnnounced(text, milliseconds) { announcement.show(text, milliseconds) }
    }

    Snackbar {
        id: announcement
        objectName: "announcement"
    }

    Component.onCompleted: {
        if (Window.window)
            Window.window.title = "Tarnwell"
        sync(true)
    }
}
