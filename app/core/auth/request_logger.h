#pragma once
// Logs the authentication client's traffic under "[AUTH API]", with secrets left out.

#include "core/api/http_client.h"

namespace tarnwell::auth {

class RequestLogger : public api::Interceptor {
public:
    QCoro::Task<> onRequest(api::RequestOptions& options) override;
    void onResponse(const api::Response& response) override;
    QCoro::Task<> onError(api::RequestError error, api::ErrorHandler handler) override;
};

} // namespace tarnwell::auth
