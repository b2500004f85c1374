/*
 * Builds a self-contained HTML page for one underwriter's option, in English or Spanish, by
 * appending to a single string. The renderer picks a word table from the language flag, reads the
 * option's JSON field by field and turns each value into display text before it goes into a table
 * row. Text supplied by the caller is escaped once on its way into the markup, while the language
 * code, the style and the image path go in as they are. The error page shares the style and the
 * escaping but not the word tables. Nothing is kept between calls.
 */
#include "slip_page.h"

#include "pricing.h"

#include <algorithm>
#include <cmath>

namespace sandbox {

namespace {

using Json = nlohmann::ordered_json;

// Both tables below fill this by position, so a new member must be added at the same place in each
// of them; two swapped texts still compile and show the wrong label.
struct Words {
    const char *lang, *slip, *vri, *quote, *insured, *product, *country, *issued, *underwriter, *status, *option,
        *limit, *premium, *deductible, *terms, *notOffered, *perTerms, *footer;
    // Indexed by the option's status number, so the order is fixed; renderSlip sends a number
    // outside 0 to 5 to entry 0.
    const char* statuses[6];
};

constexpr Words kEnglish = {"en",
                            "Quote Slip",
                            "Verification of Risk Information",
                            "Quote",
                            "Insured",
                            "Product",
                            "Country",
                            "Issued",
                            "Underwriter",
                            "Status",
                            "Option",
                            "Limit",
                            "Premium",
                            "Deductible",
                            "Terms",
                            "Not offered",
                            "As per policy terms",
                            "Indicative until bound. Subject to the policy wording of the underwriter named above.",
                            {"Unknown", "Unknown", "Quoted", "VRI", "Referred", "Declined"}};

constexpr Words kSpanish = {"es",
                            "Nota de Cotización",
                            "Verificación de Información de Riesgo",
                            "Cotización",
                            "Asegurado",
                            "Producto",
                            "País",
                            "Emitida",
                            "Suscriptor",
                            "Estado",
                            "Opción",
                            "Límite",
                            "Prima",
                            "Deducible",
                            "Condiciones",
                            "No ofrecida",
                            "Según las condiciones de la póliza",
                            "Indicativa hasta la vinculación. Sujeta al clausulado del suscriptor indicado.",
                            {"Desconocido", "Desconocido", "Cotizada", "VRI", "Referida", "Rechazada"}};

const char* const kStyle = "body{font-family:sans-serif;margin:24px;color:#222;background:#fff}"
                           "h1{font-size:22px;margin:0 0 4px}header p{color:#666;margin:0 0 16px}"
                           "table{border-collapse:collapse;width:100%;margin-bottom:16px}"
                           "th,td{text-align:left;padding:6px 8px;border-bottom:1px solid #ddd}"
                           "thead th{background:#2C3E50;color:#fff}footer{color:#757575;font-size:12px}";

// The client's own terms per product, in both languages.
std::pair<const char*, const char*> terms(const std::string& product, int line)
{
    static const std::pair<const char*, const char*> cyber[] = {
        {"First- and third-party cyber losses, claims made.", "Pérdidas cibernéticas propias y de terceros, "
                                                              "base reclamación."},
        {"Business interruption waiting period: 12 hours.", "Periodo de carencia por interrupción: 12 horas."},
        {"Ransom payments only with the underwriter's consent.", "Pagos de rescate solo con consentimiento del "
                                                                 "suscriptor."}};
    static const std::pair<const char*, const char*> pi[] = {
        {"Civil liability for professional services, claims made.", "Responsabilidad civil profesional, base "
                                                                    "reclamación."},
        {"Retroactive date as declared in the proposal.", "Fecha retroactiva según la propuesta."},
        {"Defence costs within the limit.", "Gastos de defensa incluidos en el límite."}};
    static const std::pair<const char*, const char*> dno[] = {
        {"Sides A, B and C, claims made.", "Coberturas A, B y C, base reclamación."},
        {"Run-off of six years after a change of control.", "Periodo posterior de seis años tras un cambio de "
                                                            "control."},
        {"Insured-versus-insured claims excluded except derivative suits.", "Excluidas reclamaciones entre "
                                                                            "asegurados salvo acciones derivadas."}};
    // A product code other than "cyber" or "pi" gets the last table, so an unknown code still
    // shows terms.
    const auto* table = product == "cyber" ? cyber : product == "pi" ? pi : dno;
    return table[line];
}

std::string grouped(std::int64_t value, char separator)
{
    // Separators go in from the right, so that an insertion leaves the positions still to come
    // unchanged: 1234567 takes one at 4 ("1234,567"), then at 1 ("1,234,567"). The sign stays off
    // until the end, or it would count as a digit. The negation cannot overflow because amount()
    // limits the value first.
    std::string digits = std::to_string(value < 0 ? -value : value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), 1, separator);
    return (value < 0 ? "-" : "") + digits;
}

std::string amount(const Json& value, const Words& w, bool spanish)
{
    // An absent field arrives here as null and reads as not offered, unlike a stored 0, which
    // shows as "USD 0".
    if (!value.is_number()) return w.notOffered;
    // Stored amounts are whole numbers well inside 64 bits; a hand-edited file may hold others.
    const double stored = value.get<double>();
    // Converting NaN or a double beyond the 64-bit range to an integer is undefined behaviour, so
    // both are dealt with before the cast. The cast drops the fraction: 1250.75 becomes 1250.
    const auto n = static_cast<std::int64_t>(std::isnan(stored) ? 0.0 : std::clamp(stored, -1e15, 1e15));
    return spanish ? grouped(n, '.') + " USD" : "USD " + grouped(n, ',');
}

std::string localizedTitle(const Json& title, const char* lang)
{
    // A plain text serves both languages; an object is tried for the wanted language, then
    // English, and otherwise the title is empty. Each key is checked first because operator[] on a
    // const JSON object must not be given a missing key.
    if (title.is_string()) return title.get<std::string>();
    if (title.is_object()) {
        if (title.contains(lang) && title[lang].is_string()) return title[lang].get<std::string>();
        if (title.contains("en") && title["en"].is_string()) return title["en"].get<std::string>();
    }
    return {};
}

std::string row(const std::string& label, const std::string& value)
{
    return "<tr><th>" + escapeHtml(label) + "</th><td>" + escapeHtml(value) + "</td></tr>";
}

} // namespace

std::string escapeHtml(std::string_view text)
{
    // A single pass keeps the "&" of a written entity from being escaped again, but a second call
    // on the same text would do so. UTF-8 characters of several bytes pass through whole, since
    // none of their bytes equals one of the five characters.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string renderSlip(const SlipContent& slip)
{
    const Words& w = slip.spanish ? kSpanish : kEnglish;
    const Json& o = slip.option;
    // The option must be a JSON object, since value() throws on any other kind. A missing status
    // counts as 1, which shows as "Unknown".
    const int optionStatus = o.value("status", 1);
    const bool vri = optionStatus == status::Vri;
    const std::string heading = vri ? w.vri : w.slip;
    const int statusIndex = optionStatus >= 0 && optionStatus <= 5 ? optionStatus : 0;

    std::string html = "<!DOCTYPE html><html lang=\"" + std::string(w.lang) + "\"><head><meta charset=\"utf-8\">";
    html += "<title>" + escapeHtml(heading + " " + slip.quoteId) + "</title><style>" + kStyle + "</style></head><body>";
    html += "<header><h1>" + escapeHtml(heading) + "</h1><p>" + escapeHtml(std::string(w.quote) + " " + slip.quoteId)
            + " &middot; " + escapeHtml(slip.underwriterName) + "</p></header>";
    html += "<table class=\"facts\">";
    html += row(w.insured, slip.insured);
    html += row(w.product, localizedTitle(slip.productTitle, w.lang));
    html += row(w.country, slip.country);
    html += row(w.underwriter, slip.underwriterName);
    html += row(w.status, w.statuses[statusIndex]);
    // The first ten characters of an ISO date-time are its date; a shorter or empty text is shown
    // as it is, without an exception.
    html += row(w.issued, slip.issued.substr(0, 10));
    html += "</table><table class=\"options\"><thead><tr><th>" + escapeHtml(w.option) + "</th><th>"
            + escapeHtml(w.limit) + "</th><th>" + escapeHtml(w.premium) + "</th><th>" + escapeHtml(w.deductible)
            + "</th></tr></thead><tbody>";
    // When set, each row shows the policy-terms wording, even where a deductible is stored.
    const bool hideDeductible = o.value("hide_deductible", false);
    for (int n = 1; n <= 3; ++n) {
        const auto suffix = std::to_string(n);
        // A slot without a numeric limit gives no row, yet the others keep their own number: with
        // only limit1 and limit3 present, the rows are numbered 1 and 3.
        const Json limit = o.value("limit" + suffix, Json());
        if (!limit.is_number()) continue;
        html +=
            "<tr><td>" + std::to_string(n) + "</td><td>" + escapeHtml(amount(limit, w, slip.spanish)) + "</td><td>"
            + escapeHtml(amount(o.value("premium" + suffix, Json()), w, slip.spanish)) + "</td><td>"
            + escapeHtml(hideDeductible ? w.perTerms : amount(o.value("deductible" + suffix, Json()), w, slip.spanish))
            + "</td></tr>";
    }
    html += "</tbody></table><section class=\"terms\"><h2>" + escapeHtml(w.terms) + "</h2><ul>";
    for (int line = 0; line < 3; ++line) {
        const auto [en, es] = terms(slip.productCode, line);
        html += "<li>" + escapeHtml(slip.spanish ? es : en) + "</li>";
    }
    html += "</ul></section>";
    if (o.value("slip_broken_image", false))
        html += std::string("<p><img src=\"") + kMissingSlipImage + "\" alt=\"seal\" width=\"96\" height=\"96\"></p>";
    html += "<footer>" + escapeHtml(w.footer) + "</footer></body></html>";
    return html;
}

std::string renderSlipError(bool spanish, const std::string& heading, const std::string& detail)
{
    // The flag only sets the lang attribute, so the heading and detail must arrive already written
    // in that language.
    return std::string("<!DOCTYPE html><html lang=\"") + (spanish ? "es" : "en")
           + "\"><head><meta charset=\"utf-8\"><title>" + escapeHtml(heading) + "</title><style>" + kStyle
           + "</style></head><body><h1>" + escapeHtml(heading) + "</h1><p>" + escapeHtml(detail) + "</p></body></html>";
}

} // namespace sandbox
