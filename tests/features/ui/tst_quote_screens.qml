import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tarnwell
import TarnwellTest

// The broker's daily view against the sandbox's seeded office: the dashboard's counters, the
// quote list, the product selector and one quote's detail with its actions.
Item {
    id: stage
    width: 1000
    height: 760

    TestCase {
        id: testCase
        name: "QuoteScreens"
        when: windowShown

        Component { id: appComponent; TarnwellApp { anchors.fill: parent } }

        property var app

        function child(parent, name) {
            const item = findChild(parent, name)
            verify(item, name)
            return item
        }

        function currentRootPage() {
            return child(app, "rootStack").currentItem
        }

        function requests(path) {
            return TestSupport.count("/api/v1" + path)
        }

        function showTab(name, index, screenName) {
            mouseClick(child(currentRootPage(), "nav_" + name))
            tryCompare(AppContainer.router, "currentTab", index)
            const screen = child(currentRootPage(), screenName)
            tryVerify(() => screen.visible)
            return screen
        }

        function openDetail(id, product) {
            AppContainer.router.go("/quotes/" + id + "?product=" + product)
            tryCompare(currentRootPage(), "objectName", "quoteDetailScreen")
            const screen = currentRootPage()
            tryCompare(screen.StackView, "status", StackView.Active) // input waits for the transition
            tryVerify(() => screen.detail.hasQuote || screen.detail.errorText !== "", 10000)
            return screen
        }

        function typeText(text) {
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function initTestCase() {
            TestSupport.captureLog()
        }

        function init() {
            stage.width = 1000
            TestSupport.wipe()
            TestSupport.resetSandbox()
            if (AppContainer.authState.isAuthenticated)
                TestSupport.signOut()
            app = createTemporaryObject(appComponent, stage)
            verify(app)
            tryCompare(currentRootPage(), "objectName", "loginScreen")
        }

        function signIn() {
            verify(TestSupport.signIn())
            tryCompare(currentRootPage(), "objectName", "mainShell")
        }

        function cleanup() {
            compare(TestSupport.leaks(), [])
        }

        function test_dashboardCountsTheOfficesQuotes() {
            signIn()
            const dashboard = child(currentRootPage(), "dashboardScreen")
            tryVerify(() => dashboard.quotesView.hasValue, 10000)
            // The office's seeded quotes: three quoted, five waiting (3, 4, 6), two bound.
            compare(child(child(dashboard, "quotedCard"), "count").text, "3 quotes")
            compare(child(child(dashboard, "pendingReviewCard"), "count").text, "5 quotes")
            compare(child(child(dashboard, "boundCard"), "count").text, "2 quotes")

            mouseClick(child(dashboard, "boundCard"))
            tryCompare(AppContainer.router, "location", "/quotes")
        }

        function test_listShowsEveryQuoteNewestFirstAndTabsSendNothing() {
            signIn()
            const dashboard = child(currentRootPage(), "dashboardScreen")
            tryVerify(() => dashboard.quotesView.hasValue, 10000)
            const listRequests = requests("/quotes/cyber")
            compare(listRequests, 1)

            const screen = showTab("quotes", 1, "quoteListScreen")
            const list = child(screen, "quoteList")
            tryCompare(list, "count", 14)
            let previous = null
            for (let i = 0; i < list.count; ++i) {
                list.positionViewAtIndex(i, ListView.Contain)
                const card = list.itemAtIndex(i)
                verify(card)
                const created = Date.parse(card.createdText)
                if (previous !== null)
                    verify(created <= previous, card.quoteId + " is not older than the card above")
                previous = created
            }
            showTab("dashboard", 0, "dashboardScreen")
            showTab("quotes", 1, "quoteListScreen")
            compare(requests("/quotes/cyber"), listRequests)
            compare(requests("/products/brokerCanCreate"), 1)
        }

        function test_filterAndSearchNarrowTheList() {
            signIn()
            const screen = showTab("quotes", 1, "quoteListScreen")
            const list = child(screen, "quoteList")
            tryCompare(list, "count", 14)
            screen.quotesView.statusFilter = 7
            compare(list.count, 2)
            compare(child(screen, "filterSummary").text, "Showing 2 of 14")
            screen.quotesView.productFilter = "do"
            compare(list.count, 1)
            screen.quotesView.clearFilter()
            compare(list.count, 14)

            const search = child(screen, "quoteSearchInput")
            mouseClick(search)
            typeText("q-000010")
            tryCompare(list, "count", 1)
            list.forceLayout() // rows removed by the search reach the delegates at the next layout
            compare(list.itemAtIndex(0).quoteId, "Q-000010")
            search.selectAll()
            typeText("nothing like this")
            tryCompare(list, "count", 0)
            compare(child(screen, "emptyText").text, "No quotes match the filter")
        }

        function test_pullAndF5Refresh() {
            signIn()
            const screen = showTab("quotes", 1, "quoteListScreen")
            const list = child(screen, "quoteList")
            tryCompare(list, "count", 14)
            const before = requests("/quotes/pi")
            // A mouse drag down past the top, as on a touch screen.
            mousePress(list, list.width / 2, 40)
            for (let y = 50; y <= 400; y += 25)
                mouseMove(list, list.width / 2, y, 10)
            mouseRelease(list, list.width / 2, 400)
            tryCompare(screen.quotesView, "refreshing", false, 10000)
            tryVerify(() => requests("/quotes/pi") === before + 1, 10000)
            compare(list.count, 14) // the list stayed on show

            keyClick(Qt.Key_F5)
            tryVerify(() => requests("/quotes/pi") === before + 2, 10000)
        }

        function test_emptyOfficeAndFailedList() {
            TestSupport.addFault({ mode: "status", path: "/api/v1/products/brokerCanCreate", status: 200,
                                   body: "{\"result\":[]}", contentType: "application/json" })
            signIn()
            const dashboard = child(currentRootPage(), "dashboardScreen")
            tryVerify(() => dashboard.quotesView.hasValue, 10000)
            compare(child(child(dashboard, "quotedCard"), "count").text, "0 quotes")
            compare(child(child(dashboard, "boundCard"), "count").text, "0 quotes")
            const screen = showTab("quotes", 1, "quoteListScreen")
            tryCompare(child(screen, "emptyText"), "visible", true)
            compare(child(screen, "emptyText").text, "No quotes yet. Create your first quote!")

            // A failing product list fails the whole list; Retry loads it again.
            TestSupport.addFault({ mode: "status", path: "/api/v1/products/brokerCanCreate", status: 503,
                                   body: "{\"message\":\"Catalogue offline\"}", contentType: "application/json" })
            keyClick(Qt.Key_F5)
            const error = child(screen, "quotesError")
            tryCompare(error, "visible", true, 10000)
            verify(child(error, "errorText").text.startsWith("Failed to load quotes: "))
            verify(child(error, "errorText").text.indexOf("503") >= 0, child(error, "errorText").text)
            mouseClick(child(error, "retryButton"))
            tryCompare(child(screen, "quoteList"), "count", 14, 10000)
            verify(!error.visible)
        }

        function test_productSelector() {
            signIn()
            const screen = showTab("quotes", 1, "quoteListScreen")
            tryCompare(child(screen, "quoteList"), "count", 14, 10000)
            // The cached product list fails on its next load; the sheet shows that, and only that.
            TestSupport.forgetProducts()
            TestSupport.addFault({ mode: "status", path: "/api/v1/products/brokerCanCreate", status: 503,
                                   body: "{\"message\":\"Products unavailable\"}", contentType: "application/json" })
            const sheet = child(screen, "productSelector")
            mouseClick(child(screen, "newQuoteButton"))
            verify(sheet.productList.loading) // the spinner shows until the answer
            tryCompare(sheet, "opened", true)
            const error = child(sheet.contentItem, "productsError")
            tryCompare(error, "visible", true, 10000)
            verify(!child(sheet.contentItem, "productsSpinner").visible)
            verify(error.text.startsWith("Failed to load products: "), error.text)
            verify(child(screen, "quoteList").visible) // the list itself is unaffected
            sheet.close()
            tryCompare(sheet, "visible", false)

            mouseClick(child(screen, "newQuoteButton"))
            tryCompare(sheet, "opened", true)
            const products = child(sheet.contentItem, "productsList")
            tryCompare(products, "count", 3, 10000)
            verify(!error.visible)
            verify(sheet.height <= stage.height * 0.6 + 1)
            compare(products.itemAtIndex(1).text, "Professional Indemnity")
            mouseClick(products.itemAtIndex(1))
            tryCompare(sheet, "visible", false)
            compare(AppContainer.router.location, "/quotes/new?product=pi")
        }

        function test_pricingAsTableAt600AndCardsAt599() {
            signIn()
            stage.width = 632 // the section is the window less its 16-pixel margins
            const screen = openDetail("Q-000001", "cyber")
            const section = child(screen, "pricingSection")
            tryVerify(() => section.visible, 10000)
            tryCompare(section, "width", 600)
            verify(child(screen, "pricingTable").visible)
            verify(!child(screen, "pricingCards").visible)
            stage.width = 631
            tryCompare(section, "width", 599)
            tryVerify(() => child(screen, "pricingCards").visible)
            verify(!child(screen, "pricingTable").visible)
            verify(findChild(screen, "optionCard0"))
        }

        function test_actionsPerStatus_data() {
            return [
                { tag: "for stamping: bind only", id: "Q-000006", product: "do", bind: true, bound: false,
                  edit: false, duplicate: false, editAction: false },
                { tag: "bound: the bound card only", id: "Q-000008", product: "cyber", bind: false, bound: true,
                  edit: false, duplicate: false, editAction: false },
                { tag: "status 8: edit and duplicate", id: "Q-000010", product: "pi", bind: false, bound: false,
                  edit: true, duplicate: true, editAction: true },
                { tag: "quoted: edit", id: "Q-000001", product: "cyber", bind: false, bound: false,
                  edit: true, duplicate: false, editAction: true },
            ]
        }
        function test_actionsPerStatus(data) {
            signIn()
            const screen = openDetail(data.id, data.product)
            verify(screen.detail.hasQuote)
            compare(child(screen, "proceedToBindButton").visible, data.bind)
            compare(child(screen, "boundCard").visible, data.bound)
            compare(child(screen, "editQuoteButton").visible, data.edit)
            compare(child(screen, "duplicateQuoteButton").visible, data.duplicate)
            compare(child(screen.header, "editAction").visible, data.editAction)
            compare(child(screen.header, "topBarTitle").text, "Quote #" + data.id.substring(0, 8))
            const flick = child(screen, "detailFlick")
            flick.contentY = flick.contentHeight - flick.height
            if (data.duplicate) {
                mouseClick(child(screen, "duplicateQuoteButton"))
                compare(AppContainer.router.location, "/quotes/new?product=pi&from=Q-000010")
            }
        }

        function test_proceedToBindShowsTheMessageAndTheNewStatus() {
            signIn()
            const screen = openDetail("Q-000007", "pi")
            compare(child(screen, "quoteStatus").label, "For Stamping")
            const button = child(screen, "proceedToBindButton")
            mouseClick(button)
            compare(screen.detail.binding, true)
            verify(!button.enabled)
            tryCompare(child(screen, "snackbarText"), "text", "Quote submitted for binding", 10000)
            tryCompare(child(screen, "quoteStatus"), "label", "Bound", 10000)
            verify(child(screen, "boundCard").visible)
            verify(!button.visible)
            compare(requests("/quote/proceed/Q-000007"), 1)
            verify(TestSupport.setQuoteStatus("Q-000007", 6))
        }

        function test_clickedNotificationOpensItsQuote() {
            signIn()
            const dashboard = child(currentRootPage(), "dashboardScreen")
            tryVerify(() => dashboard.quotesView.hasValue, 10000)
            TestSupport.openQuoteFromNotification("Q-000006")
            compare(AppContainer.router.location, "/quotes/Q-000006?product=do")
            tryCompare(currentRootPage(), "objectName", "quoteDetailScreen")
            // A quote the list does not hold yet: the list, loaded afresh.
            tryCompare(dashboard.quotesView, "refreshing", false, 10000)
            const before = requests("/quotes/do")
            TestSupport.openQuoteFromNotification("Q-999999")
            compare(AppContainer.router.location, "/quotes")
            tryVerify(() => requests("/quotes/do") === before + 1, 10000)
        }

        function serve(path, result) {
            verify(TestSupport.addFault({ mode: "status", path: "/api/v1" + path, count: 50, status: 200,
                                          body: JSON.stringify({ result: result }), contentType: "application/json" }))
        }

        function expectPlain(item, text) {
            compare(item.text, text)
            compare(item.textFormat, Text.PlainText)
        }

        // Names from the service may hold markup; it shows as typed and nothing is fetched.
        function test_serviceTextShowsLiterallyAndFetchesNothing() {
            const port = TestSupport.startImageHost()
            verify(port > 0)
            const name = "<img src=\"http://127.0.0.1:" + port + "/beacon.png\">Acme"
            serve("/products/brokerCanCreate", [{ code: "cyber", title: name + " Cyber", icon: "shield" }])
            serve("/quotes/cyber", [{ id: "Q-MARKUP1", created: "2026-12-01T10:00:00Z", insured: name,
                                      industry: name + " Retail", country: name + " Land", status: 2 }])
            serve("/quote/cyber/Q-MARKUP1", {
                id: "Q-MARKUP1", insured: name, industry: name + " Retail", status: 2,
                answers: { special: { country: name + " Land" } },
                quoteresults: { id: "Q-MARKUP1", status: 2, companies: [{ id: 1, name: name + " Re" }],
                                quotes: [{ underwriter: 1, limit1: 1000000, premium1: 500, status: 2 }] } })
            signIn()

            const screen = showTab("quotes", 1, "quoteListScreen")
            const list = child(screen, "quoteList")
            tryCompare(list, "count", 1, 10000)
            // Inserted rows get their delegates at the list's next layout.
            tryVerify(() => list.itemAtIndex(0) !== null)
            const card = list.itemAtIndex(0)
            const shown = [[child(card, "cardTitle"), name], [child(card, "cardIndustry"), name + " Retail"],
                           [child(card, "cardCountry"), name + " Land"]]

            const filter = child(screen, "quoteFilter")
            filter.open()
            tryCompare(filter, "opened", true)
            const products = child(filter.contentItem, "productFilter")
            products.popup.open()
            tryCompare(products.popup, "opened", true)
            tryVerify(() => products.popup.contentItem.count === 2)
            products.popup.close()
            filter.close()
            tryCompare(filter, "visible", false)

            const sheet = child(screen, "productSelector")
            mouseClick(child(screen, "newQuoteButton"))
            tryCompare(sheet, "opened", true)
            const productList = child(sheet.contentItem, "productsList")
            tryCompare(productList, "count", 1, 10000)
            shown.push([child(productList.itemAtIndex(0), "productTitle"), name + " Cyber"])
            sheet.close()
            tryCompare(sheet, "visible", false)

            const detail = openDetail("Q-MARKUP1", "cyber")
            verify(detail.detail.hasQuote)
            tryCompare(child(child(detail, "info_Product"), "value"), "text", name + " Cyber", 10000)
            shown.push([child(child(detail, "info_Product"), "value"), name + " Cyber"],
                       [child(child(detail, "info_Insured"), "value"), name],
                       [child(child(detail, "info_Country"), "value"), name + " Land"],
                       [child(child(detail, "info_Industry"), "value"), name + " Retail"],
                       [child(child(detail, "tableRow0"), "underwriterName"), name + " Re"])

            wait(1000) // an image request would have reached the host by now
            compare(TestSupport.imageHostRequests(), 0)
            for (const [label, text] of shown)
                expectPlain(label, text)
        }

        function test_filterClearEmptiesTheSearchField() {
            signIn()
            const screen = showTab("quotes", 1, "quoteListScreen")
            const list = child(screen, "quoteList")
            tryCompare(list, "count", 14, 10000)
            const search = child(screen, "quoteSearchInput")
            mouseClick(search)
            typeText("harbour")
            tryVerify(() => list.count < 14)
            screen.quotesView.statusFilter = 2

            const filter = child(screen, "quoteFilter")
            filter.open()
            tryCompare(filter, "opened", true)
            mouseClick(child(filter.contentItem, "clearFilter"))
            compare(screen.quotesView.searchText, "")
            compare(search.text, "")
            compare(list.count, 14)
            filter.close()
            tryCompare(filter, "visible", false)

            // Typing again after a clear narrows from the new text alone.
            mouseClick(search)
            typeText("q-000010")
            tryCompare(list, "count", 1)
            compare(search.text, "q-000010")
        }

        function test_statusColoursComeFromTheTheme_data() {
            return [
                { tag: "light", dark: false },
                { tag: "dark", dark: true },
            ]
        }
        function test_statusColoursComeFromTheTheme(data) {
            signIn()
            app.Material.theme = data.dark ? Material.Dark : Material.Light
            const theme = AppTheme.of(data.dark)
            const screen = openDetail("Q-000001", "cyber")
            const chip = child(screen, "quoteStatus")
            compare(chip.status, QuoteStatus.Quoted)
            verify(Qt.colorEqual(chip.chipColor, theme.statusGreen))
            verify(Qt.colorEqual(chip.color, Qt.rgba(theme.statusGreen.r, theme.statusGreen.g,
                                                     theme.statusGreen.b, 0.1)))

            // Option chips are solid, with white text; the table follows the theme.
            const table = child(screen, "pricingTable")
            verify(Qt.colorEqual(table.color, theme.surface))
            const optionChip = child(child(screen, "tableRow0"), "optionStatus")
            verify(Qt.colorEqual(optionChip.color, AppTheme.optionStatusColor(theme, optionChip.status)))
            verify(optionChip.color.a === 1)
            verify(Qt.colorEqual(child(optionChip, "chipLabel").color, "white"))
        }

        function test_missingQuoteShowsNotFoundWithRetry() {
            signIn()
            const screen = openDetail("Q-4", "cyber")
            const error = child(screen, "detailError")
            verify(error.visible)
            compare(child(error, "errorText").text, "Failed to load quote: Quote not found")
            compare(child(screen.header, "topBarTitle").text, "Quote #Q-4")
            verify(!child(screen.header, "editAction").visible)
            const before = requests("/quote/cyber/Q-4")
            mouseClick(child(error, "retryButton"))
            tryVerify(() => requests("/quote/cyber/Q-4") === before + 1, 10000)
            verify(error.visible)
        }
    }
}
