// The user name and password of a proxy, as curl, wget and apt take them:
// in the proxy variable's address (http_proxy=http://user:password@proxy:3128).
// The engine follows the variables but drops that part; Tavlin gives it back
// when the proxy the variable names asks, and to no other.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ProxyCredentials {

struct Credentials {
    std::string variable; // where they were found ("https_proxy"), for the log
    std::string user;     // percent-decoded
    std::string password; // percent-decoded
};

// Reads an environment variable: null when it is not set.
using Environment = std::function<const char*(const char*)>;

// The credentials for the proxy at proxyHost when it asks about a request of
// requestScheme ("http" or "https"): those of the variable the engine takes
// the proxy from for that scheme (all_proxy when set, else http_proxy or
// https_proxy; each also in capitals), when that variable names a proxy on
// proxyHost and gives a user name. None otherwise.
std::optional<Credentials> For(std::string_view requestScheme, std::string_view proxyHost,
                               const Environment& environment);

} // namespace ProxyCredentials
