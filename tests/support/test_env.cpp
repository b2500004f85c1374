/*
 * Ties the sandbox, log capture and keyring together for integration tests. The sandbox must be
 * running before useSandbox(), because its base URL contains the port learned at start, and still
 * running for leakedSecrets(), which asks it for the tokens it issued.
 */
#include "test_env.h"

#include "config/environment.h"
#include "core/auth/token_manager.h"
#include "core/platform/secure_storage.h"
#include "secure_store_plugin.h"

namespace tarnwell::testing {

QStringList leakedSecrets(SandboxProcess& sandbox, const QStringList& extra)
{
    return LogCapture::leaks(sandbox.issuedSecrets() << SandboxProcess::demoPassword << extra);
}

void useSandbox(const SandboxProcess& sandbox)
{
    config::EnvironmentConfig::initWithBaseUrl(sandbox.baseUrl());
}

void registerRealSecureStore(platform::ChannelRegistry& registry)
{
    plugins::registerSecureStore(registry);
}

void wipeSecureStore(platform::ChannelRegistry& registry)
{
    platform::SecureStorage storage(&registry);
    // Each removal is awaited before the next begins, so none is still pending when the local
    // storage object goes away.
    for (const QString& key :
         {auth::keys::accessToken, auth::keys::refreshToken, auth::keys::tokenExpiry, auth::keys::refreshTokenExpiry,
          auth::keys::userId, auth::keys::username, auth::keys::deviceId, auth::keys::rememberEmail})
        await(storage.remove(key));
}

} // namespace tarnwell::testing
