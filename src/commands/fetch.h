#pragma once
// The finance and music widgets' web lookups. Neither ever fails: every problem answers null.
// Commands fetch_stock_quote, fetch_artist_pic; no events; no start step.
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "shell/command.h"
#include "util/json.h"

namespace tirvane_lib::commands {

// Where the lookups go. Fixed in the program; tests hand their own to the functions below.
struct FetchSettings {
  std::string quote_cookie_base = "https://fc.yahoo.com";
  std::string quote_base = "https://query1.finance.yahoo.com";
  std::string music_base = "https://api.deezer.com";
};

bool valid_symbol(std::string_view symbol);
// {range, interval} sent for the range asked for.
std::pair<std::string_view, std::string_view> quote_range(std::string_view range);
// "name=value; name=value" from the Set-Cookie headers of a response.
std::string cookie_string(const net::HttpResponse& response);
// A StockQuote, or null.
Json parse_chart(std::string_view symbol, std::string_view body);
// The picture address from an artist search answer, or null.
Json parse_artist_pictures(std::string_view artist, std::string_view body);

Json fetch_stock_quote(net::HttpClient& http, const FetchSettings& settings,
                       const std::string& symbol, const std::string& range);
Json fetch_artist_pic(net::HttpClient& http, const FetchSettings& settings,
                      const std::string& artist);

// The lookups wait on outside services, so they hold a blocking thread, never a worker.
inline constexpr std::array kFetchCommands{
    shell::Command{"fetch_stock_quote", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [](const std::string& symbol, const std::string& range) {
                           return fetch_stock_quote(*net::make_http_client(), FetchSettings{},
                                                    symbol, range);
                         },
                         shell::arg<std::string>("symbol"), shell::arg<std::string>("range"));
                   }},
    shell::Command{"fetch_artist_pic", shell::Mode::Blocking,
                   [](shell::Request& r) {
                     return shell::call(
                         r,
                         [](const std::string& artist) {
                           return fetch_artist_pic(*net::make_http_client(), FetchSettings{},
                                                   artist);
                         },
                         shell::arg<std::string>("artist"));
                   }},
};

}  // namespace tirvane_lib::commands
