#pragma once

#include "auth_endpoints.h"
#include "brokers.h"
#include "catalog.h"
#include "quote_store.h"

#include <httplib.h>

#include <string>

namespace sandbox {

// The office's quotes: list, detail, proceeding to bind, and the underwriters' quote slips.
class QuoteEndpoints {
public:
    QuoteEndpoints(const AuthEndpoints& auth, const BrokerDirectory& brokers, const Catalog& catalog,
                   QuoteStore& quotes);

    void list(const httplib::Request& req, httplib::Response& res, const std::string& product);
    void detail(const httplib::Request& req, httplib::Response& res, const std::string& product, const std::string& id);
    void proceed(const httplib::Request& req, httplib::Response& res, const std::string& id);
    void slipLanguages(const httplib::Request& req, httplib::Response& res, const std::string& product,
                       const std::string& id, const std::string& underwriter);
    // The slip page: outside the JSON API, signed in through its `jwt` query parameter.
    void slipPage(const httplib::Request& req, httplib::Response& res, const std::string& id);

private:
    // The signed-in broker, or nullptr after answering 401.
    const Broker* broker(const httplib::Request& req, httplib::Response& res) const;

    const AuthEndpoints& _auth;
    const BrokerDirectory& _brokers;
    const Catalog& _catalog;
    QuoteStore& _quotes;
};

} // namespace sandbox
