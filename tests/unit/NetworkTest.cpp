// The enterprise's network without a browser: proxy credentials from the
// proxy variables, which failures are outages and when to try again, and the
// system's certificate store offered to the user's NSS database.
#include "NetworkFailure.h"
#include "ProxyCredentials.h"
#include "SystemTrust.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {

// An environment of the test's own.
struct Variables {
    std::map<std::string, std::string> values;
    ProxyCredentials::Environment get() const {
        return [this](const char* name) -> const char* {
            const auto found = values.find(name);
            return found == values.end() ? nullptr : found->second.c_str();
        };
    }
};

} // namespace

TEST(ProxyCredentials, OnlyForTheProxyTheVariableNames) {
    Variables env;
    env.values["http_proxy"] = "http://officer:s%40cret@proxy.corp:3128/";
    env.values["https_proxy"] = "http://other:pw@secure.corp:8443";
    // The variable for the request's scheme, and the proxy it names.
    const auto http = ProxyCredentials::For("http", "proxy.corp", env.get());
    ASSERT_TRUE(http);
    EXPECT_EQ(http->user, "officer");
    EXPECT_EQ(http->password, "s@cret"); // percent-decoded, as curl does
    EXPECT_EQ(http->variable, "http_proxy");
    const auto https = ProxyCredentials::For("https", "SECURE.corp", env.get());
    ASSERT_TRUE(https);
    EXPECT_EQ(https->user, "other");
    // Another proxy asking, or the other scheme's proxy, gets nothing.
    EXPECT_FALSE(ProxyCredentials::For("http", "evil.example", env.get()));
    EXPECT_FALSE(ProxyCredentials::For("https", "proxy.corp", env.get()));
    // all_proxy, when set, is the proxy of every scheme (as the engine takes it).
    env.values["ALL_PROXY"] = "socks5://u:p@[::1]:1080";
    EXPECT_FALSE(ProxyCredentials::For("http", "proxy.corp", env.get()));
    const auto all = ProxyCredentials::For("https", "::1", env.get());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->variable, "ALL_PROXY");
    EXPECT_EQ(all->password, "p");
}

TEST(ProxyCredentials, NoneWithoutAUserName) {
    Variables env;
    for (const char* value : {"http://proxy.corp:3128", "proxy.corp:3128", "http://:pw@proxy.corp",
                              "http://@proxy.corp", ""}) {
        env.values["HTTP_PROXY"] = value;
        EXPECT_FALSE(ProxyCredentials::For("http", "proxy.corp", env.get())) << value;
    }
    // A user without a password is given as it is, and without a scheme too.
    env.values["HTTP_PROXY"] = "officer@proxy.corp:3128";
    const auto user = ProxyCredentials::For("http", "proxy.corp", env.get());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->user, "officer");
    EXPECT_EQ(user->password, "");
}

TEST(NetworkFailure, OutagesAreWhatMayPassByThemselves) {
    for (const int outage : {-102, -105, -101, -106, -109, -118, -324, -21, -137}) {
        EXPECT_TRUE(NetworkFailure::IsOutage(outage)) << outage;
    }
    // Certificates, TLS, proxy sign-in, blocked or aborted requests, bad answers.
    for (const int other : {-202, -200, -107, -113, -127, -115, -20, -3, -312, -320, 0}) {
        EXPECT_FALSE(NetworkFailure::IsOutage(other)) << other;
    }
    EXPECT_EQ(NetworkFailure::ErrorName("net::ERR_CONNECTION_REFUSED"), "ERR_CONNECTION_REFUSED");
}

TEST(NetworkFailure, TriesBackOffToAMinuteAndStartOverAfterAnAnswer) {
    using std::chrono::milliseconds;
    NetworkFailure::RetrySchedule schedule;
    std::vector<long> waits;
    for (int i = 0; i < 7; ++i) {
        waits.push_back(static_cast<long>(schedule.next().count()));
    }
    EXPECT_EQ(waits, (std::vector<long>{5000, 10000, 20000, 40000, 60000, 60000, 60000}));
    schedule.reset();
    EXPECT_EQ(schedule.next(), milliseconds(5000));
}

TEST(SystemTrust, TheStoreIsRegisteredOnceInTheUsersDatabase) {
    const std::string module = SystemTrust::InstalledTrustModule();
    if (module.empty()) {
        GTEST_SKIP() << "p11-kit's trust module is not installed";
    }
    TempDir home;
    const std::string database = SystemTrust::UserDatabase(home.folder());
    EXPECT_EQ(SystemTrust::Offer(home.folder(), module), "");
    const std::string list = testsupport::ReadAll(database + "/pkcs11.txt");
    EXPECT_TRUE(SystemTrust::ListsModule(list, module)) << list;
    // The database is the user's alone, as the browser makes it.
    struct stat st {};
    ASSERT_EQ(::stat(database.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Offered again, it is found and not registered twice.
    EXPECT_EQ(SystemTrust::Offer(home.folder(), module), "");
    EXPECT_EQ(testsupport::ReadAll(database + "/pkcs11.txt"), list);
}

TEST(SystemTrust, SaysWhyWhenItCannot) {
    TempDir home;
    EXPECT_NE(SystemTrust::Offer(home.folder(), "").find("p11-kit-modules"), std::string::npos);
    EXPECT_NE(SystemTrust::Offer("", "/x.so").find("HOME"), std::string::npos);
    // A home where nothing can be made: the database's folder is a file.
    testsupport::WriteAll(home.path() / ".pki", "not a folder");
    const std::string module = SystemTrust::InstalledTrustModule();
    if (!module.empty()) {
        EXPECT_NE(SystemTrust::Offer(home.folder(), module).find("cannot be made"),
                  std::string::npos);
    }
    EXPECT_FALSE(
        SystemTrust::ListsModule("library=/a/p11-kit-trust.so.bak\n", "/a/p11-kit-trust.so"));
    EXPECT_TRUE(SystemTrust::ListsModule("name=x\r\nlibrary=/a/b.so\r\n", "/a/b.so"));
}
