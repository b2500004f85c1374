#pragma once

#include "auth_endpoints.h"
#include "brokers.h"
#include "catalog.h"
#include "quote_store.h"

#include <httplib.h>

#include <string>

namespace sandbox {

// The client accepts countries in two shapes; which one the list uses.
enum class CountryShape {
    Mixed,       // alternating, so a client must read both in one list
    Lower,       // {"code", "name": {"en"}, "currency"}
    Capitalised, // {"Code", "Country", "Currency": {"String"}}
};

// Products, questionnaires, reference lists, demo answers and quote submission.
class FormEndpoints {
public:
    FormEndpoints(const AuthEndpoints& auth, const BrokerDirectory& brokers, const Catalog& catalog, QuoteStore& quotes,
                  CountryShape countryShape);

    void products(const httplib::Request& req, httplib::Response& res);
    void definition(const httplib::Request& req, httplib::Response& res, const std::string& product);
    void currencies(const httplib::Request& req, httplib::Response& res);
    void countries(const httplib::Request& req, httplib::Response& res);
    void demoData(const httplib::Request& req, httplib::Response& res, const std::string& product,
                  const std::string& language);
    void submit(const httplib::Request& req, httplib::Response& res, const std::string& product);

private:
    const AuthEndpoints& _auth;
    const BrokerDirectory& _brokers;
    const Catalog& _catalog;
    QuoteStore& _quotes;
    CountryShape _countryShape;
};

} // namespace sandbox
