// Quote list costs for a broker with 10,000 quotes over three products: reading the service's
// list answers into records, merging them newest first as the container does, the dashboard
// counters, and rebuilding the list model for the whole list, a status filter and a search.
//
// Reading a record logs "[QUOTE PARSE]" lines; the tarnwell.* categories are switched off here so
// the figures show the parse, not the terminal. The log text is still built before the category
// check, so that share stays in the parse figure.

#include "../common/resident.h"
#include "core/json/json_reader.h"
#include "features/quotes/data/models/quote.h"
#include "features/quotes/providers/all_quotes_view.h"
#include "features/quotes/providers/quote_list_model.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using tarnwell::quotes::Json;
using tarnwell::quotes::Quote;

namespace {

constexpr int kQuoteCount = 10000;
const std::array<const char*, 3> kProducts = {"cyber", "marine", "liability"};
const char* const kNames[] = {"Harbour Freight Ltd", "Northwind Logistics", "Blue Ridge Dental", "Cedar & Pine LLP",
                              "Old Harbour Bakery",  "Summit Analytics",    "Riverside Clinic",  "Keystone Tools"};
const char* const kIndustries[] = {"Software", "Shipping", "Healthcare", "Legal services", "Retail", "Manufacturing"};

// One list answer per product, as the service sends it. Created times are spread over two years
// in no particular order, so the merge sorts for real.
std::vector<std::string> listBodies()
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> minutes(0, 2 * 365 * 24 * 60);
    const QDateTime newest(QDate(2026, 12, 3), QTime(15, 20), Qt::UTC);
    std::vector<std::string> bodies;
    for (size_t p = 0; p < kProducts.size(); ++p) {
        Json result = Json::array();
        for (int n = int(p); n < kQuoteCount; n += int(kProducts.size())) {
            char id[16];
            std::snprintf(id, sizeof id, "Q-%06d", n + 1);
            const QDateTime created = newest.addSecs(-60LL * minutes(random));
            result.push_back({{"id", id},
                              {"created", created.toString(Qt::ISODate).toStdString()},
                              {"user", nullptr},
                              {"broker", 1042},
                              {"underwriter", n % 4 ? Json(nullptr) : Json(7)},
                              {"insured", n % 11 == 0 ? "" : kNames[n % std::size(kNames)]},
                              {"country", n % 5 ? "US" : "GB"},
                              {"industry", kIndustries[n % std::size(kIndustries)]},
                              {"status", 1 + n % 9},
                              {"product", kProducts[p]}});
        }
        bodies.push_back(Json{{"status", "success"}, {"message", "OK"}, {"result", result}}.dump());
    }
    return bodies;
}

std::vector<std::vector<Quote>> parseAll(const std::vector<std::string>& bodies)
{
    std::vector<std::vector<Quote>> lists;
    for (size_t p = 0; p < bodies.size(); ++p) {
        const Json body = Json::parse(bodies[p]);
        const QString product = QString::fromLatin1(kProducts[p]);
        std::vector<Quote> quotes;
        quotes.reserve(body["result"].size());
        for (const Json& item : body["result"])
            quotes.push_back(Quote::fromListJson(item, product));
        lists.push_back(std::move(quotes));
    }
    return lists;
}

// As the container's quote list: products in turn, then newest first, ties in arrival order.
std::vector<Quote> mergeNewestFirst(std::vector<std::vector<Quote>> lists)
{
    std::vector<Quote> all;
    for (auto& quotes : lists)
        all.insert(all.end(), std::make_move_iterator(quotes.begin()), std::make_move_iterator(quotes.end()));
    all = tarnwell::quotes::newestFirst(std::move(all));
    return all;
}

const std::vector<std::string>& bodies()
{
    static const std::vector<std::string> made = listBodies();
    return made;
}

const std::vector<std::vector<Quote>>& parsedLists()
{
    static const std::vector<std::vector<Quote>> made = parseAll(bodies());
    return made;
}

std::shared_ptr<const std::vector<Quote>> mergedList()
{
    static const auto made = std::make_shared<const std::vector<Quote>>(mergeNewestFirst(parsedLists()));
    return made;
}

void BM_ParsePlainJson(benchmark::State& state)
{
    std::int64_t bytes = 0;
    for (const auto& body : bodies())
        bytes += std::int64_t(body.size());
    for (auto _ : state)
        for (const auto& body : bodies())
            benchmark::DoNotOptimize(Json::parse(body));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
}

void BM_ParseQuotes(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseAll(bodies()));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kQuoteCount);
}

void BM_MergeAndSort(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<Quote>> lists = parsedLists();
        state.ResumeTiming();
        benchmark::DoNotOptimize(mergeNewestFirst(std::move(lists)));
    }
}

void BM_CountQuotes(benchmark::State& state)
{
    const auto all = mergedList();
    for (auto _ : state)
        benchmark::DoNotOptimize(tarnwell::quotes::countQuotes(*all));
}

// A list equal to the merged one but held apart, as each load of the container's entry is.
std::shared_ptr<const std::vector<Quote>> reloadedList()
{
    static const auto made = std::make_shared<const std::vector<Quote>>(*mergedList());
    return made;
}

// The same list with what a background refresh typically brings: a new quote on top, one gone,
// and ten status changes spread over the list.
std::shared_ptr<const std::vector<Quote>> changedList()
{
    static const auto made = [] {
        auto list = std::make_shared<std::vector<Quote>>(*mergedList());
        for (std::size_t i = 0; i < 10; ++i) {
            Quote& q = (*list)[(i * 997) % list->size()];
            q.status = q.status == 2 ? 6 : 2;
        }
        list->erase(list->begin() + std::ptrdiff_t(list->size() / 2));
        Quote fresh = list->front();
        fresh.id = QStringLiteral("Q-NEW-000001");
        list->insert(list->begin(), fresh);
        return std::shared_ptr<const std::vector<Quote>>(std::move(list));
    }();
    return made;
}

// Each round applies a reloaded list that equals the shown one: every row is matched, none moves.
void BM_ModelSetQuotes(benchmark::State& state)
{
    const std::array lists{mergedList(), reloadedList()};
    tarnwell::quotes::QuoteListModel model;
    std::size_t round = 0;
    for (auto _ : state)
        model.setQuotes(lists[round++ % 2]);
    state.counters["rows"] = model.rowCount();
}

// Each round applies a background refresh's few differences (and the next one takes them back).
void BM_ModelRefreshDifferences(benchmark::State& state)
{
    const std::array lists{mergedList(), changedList()};
    tarnwell::quotes::QuoteListModel model;
    std::size_t round = 0;
    for (auto _ : state)
        model.setQuotes(lists[round++ % 2]);
    state.counters["rows"] = model.rowCount();
}

// Each round switches between every quote and one status.
void BM_ModelStatusFilter(benchmark::State& state)
{
    tarnwell::quotes::QuoteListModel model;
    model.setQuotes(mergedList());
    const std::array<tarnwell::quotes::QuoteFilter, 2> filters{{{2, {}, {}}, {}}};
    std::size_t round = 0;
    for (auto _ : state)
        model.setFilter(filters[round++ % 2]);
    state.counters["rows"] = model.rowCount();
}

// Each round switches between every quote and the matches of a search.
void BM_ModelSearch(benchmark::State& state)
{
    tarnwell::quotes::QuoteListModel model;
    model.setQuotes(mergedList());
    const std::array<tarnwell::quotes::QuoteFilter, 2> filters{{{-1, {}, QStringLiteral("harbour")}, {}}};
    std::size_t round = 0;
    for (auto _ : state)
        model.setFilter(filters[round++ % 2]);
    state.counters["rows"] = model.rowCount();
}

// What holding the parsed list costs: heap still in use once the JSON is gone, and the resident
// growth across the parse (which also keeps the parse's freed peak the allocator did not return).
void reportMemory()
{
    bodies();
    malloc_trim(0);
    const long rssBefore = tarnwell::bench::residentKiB();
    const size_t heapBefore = mallinfo2().uordblks;
    parsedLists();
    const size_t heapAfter = mallinfo2().uordblks;
    const long rssAfter = tarnwell::bench::residentKiB();
    benchmark::AddCustomContext("quotes held (10,000)", std::to_string((heapAfter - heapBefore) / 1024) + " KiB heap");
    benchmark::AddCustomContext("resident across parse",
                                std::to_string(rssBefore) + " -> " + std::to_string(rssAfter) + " KiB");
}

} // namespace

BENCHMARK(BM_ParsePlainJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseQuotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountQuotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelSetQuotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelRefreshDifferences)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelStatusFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelSearch)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwell.*=false"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    reportMemory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
