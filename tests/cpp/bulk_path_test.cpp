// The bulk path's store and addresses: each body is fetched once, by its token, and lapses.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ipc/bulk.hpp"
#include "ipc/host.hpp"

namespace kir {
namespace {

TEST(BulkStore, AnswersEachBodyOnceAndRefusesUnknownTakenAndLapsedTokens) {
  // Bodies lapse after 200 ms here, so the first take below has to come within that time, and the
  // later sleep of 250 ms goes past it.
  BulkStore store(std::chrono::milliseconds(200));
  const std::string token = store.put({"[1,2,3]", "json"});
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(store.held(), 1u);
  // Seven is the length of "[1,2,3]" alone: the kind is not counted.
  EXPECT_EQ(store.held_bytes(), 7u);

  EXPECT_FALSE(store.take("0123456789abcdef0123456789abcdef"));  // unknown
  auto body = store.take(token);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->data, "[1,2,3]");
  EXPECT_STREQ(body->kind, "json");
  EXPECT_FALSE(store.take(token));  // taken already
  EXPECT_EQ(store.held(), 0u);

  const std::string lapsing = store.put({std::string(1000, 'x'), "bytes"});
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  // The counts are read before the last take, so a zero here cannot be that take's doing.
  store.sweep();  // an answer never fetched is freed
  EXPECT_EQ(store.held(), 0u);
  EXPECT_EQ(store.held_bytes(), 0u);
  EXPECT_FALSE(store.take(lapsing));
}

TEST(BulkStore, KeepsManyBodiesApartUnderFreshTokens) {
  BulkStore store;
  std::vector<std::thread> threads;
  // Sized before the threads start: each writes only its own slot and the vector never
  // reallocates, so the store is the one object they contend for.
  std::vector<std::string> tokens(64);
  for (size_t i = 0; i < tokens.size(); ++i) {
    threads.emplace_back([&, i] { tokens[i] = store.put({std::to_string(i), "json"}); });
  }
  for (auto& t : threads) t.join();
  // A set drops duplicates, so its size stays 64 only if no two puts got the same token.
  EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    auto body = store.take(tokens[i]);
    ASSERT_TRUE(body);
    // Each body is its own index as text, so a token that led to another thread's body would show.
    EXPECT_EQ(body->data, std::to_string(i));
  }
}

TEST(BulkFrame, SendsBytesAndLongJsonByTokenAndShortAnswersInTheReply) {
  BulkStore store;
  EXPECT_EQ(frame_answer_bulk(7, Outcome::success_raw("[1]"), store), "{\"id\":7,\"ok\":[1]}");
  EXPECT_EQ(frame_answer_bulk(7, Outcome::failure("no"), store), "{\"id\":7,\"err\":\"no\"}");
  EXPECT_EQ(store.held(), 0u);

  // The two quotes make this valid JSON of kBulkThreshold + 2 bytes, just past the threshold; the
  // length exactly at it is not tried.
  const std::string long_json = "\"" + std::string(kBulkThreshold, 'a') + "\"";
  // The bytes case is only two long and still goes by token: for bytes the length does not decide.
  // Its explicit length keeps the leading zero byte, at which a plain C string would end.
  for (const auto& [outcome, kind, data] :
       {std::tuple{Outcome::success_raw(long_json), "json", long_json},
        std::tuple{Outcome::success_bytes(std::string("\0\xff", 2)), "bytes",
                   std::string("\0\xff", 2)}}) {
    json framed = json::parse(frame_answer_bulk(3, outcome, store));
    EXPECT_EQ(framed["id"], 3);
    EXPECT_FALSE(framed.contains("ok"));
    EXPECT_EQ(framed["bulk"]["kind"], kind);
    auto body = store.take(framed["bulk"]["token"].get<std::string>());
    ASSERT_TRUE(body);
    EXPECT_EQ(body->data, data);
  }
  // Where an answer can only be JSON, bytes are base64.
  EXPECT_EQ(encode_answer(Outcome::success_bytes("abc")), "{\"ok\":{\"$bytes\":\"YWJj\"}}");
}

TEST(BulkAddress, OnlyTheExactAddressOfOurPageNamesAToken) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(page::bulk_url(token), "kir://app/bulk/" + token);
  EXPECT_EQ(page::bulk_token("kir://app/bulk/" + token), token);
  // Each entry departs from the accepted address in one respect. The one with ".." would resolve
  // to the same path, yet is refused as written; the upper-case and the four-digit tokens fail on
  // their form alone.
  const std::vector<std::string> refused = {
      "kir://app/bulk/" + token + "?x=1",
      "kir://app/bulk/" + token + "#x",
      "kir://app/bulk/" + token + "/",
      "kir://app/bulk/../bulk/" + token,
      "kir://app/other/" + token,
      "kir://elsewhere/bulk/" + token,
      "http://app/bulk/" + token,
      "kir://app/bulk/0123456789ABCDEF0123456789ABCDEF",
      "kir://app/bulk/0123",
      "kir://app/bulk/",
  };
  for (const std::string& url : refused) {
    EXPECT_FALSE(page::bulk_token(url)) << url;
  }
}

TEST(BulkAddress, OnlyOurOwnPageMayFetch) {
  const std::string nonce = "n0nce";
  struct Case {
    const char* page;
    const char* origin;
    const char* nonce;
    bool allowed;
  };
  // A null pointer means that no origin or nonce was given, which differs from the text "null", an
  // origin that is refused. Likewise a missing nonce passes on our page, while a wrong one does
  // not.
  const Case cases[] = {
      {"kir://app/index.html", nullptr, "n0nce", true},
      {"kir://app/index.html", "kir://app", "n0nce", true},
      {"kir://app/index.html", "http://127.0.0.1:8787", "n0nce", false},  // another origin
      {"kir://app/index.html", "null", "n0nce", false},
      {"kir://app/index.html", nullptr, nullptr, true},  // the page world: the token is the proof
      {"kir://app/index.html", nullptr, "other", false},
      {"http://127.0.0.1/", nullptr, "n0nce", false},  // the view shows another page
      {"about:blank", nullptr, "n0nce", false},
      {"", nullptr, "n0nce", false},
  };
  for (const Case& c : cases) {
    // The message puts "-" for null, since streaming a null char pointer is undefined.
    EXPECT_EQ(page::bulk_fetch_allowed(c.page, c.origin, c.nonce, nonce), c.allowed)
        << c.page << " " << (c.origin ? c.origin : "-") << " " << (c.nonce ? c.nonce : "-");
  }
  // An empty nonce is refused even where the expected one is empty too and the two would compare
  // equal; it does not count as a missing one either, as the next line shows.
  EXPECT_FALSE(page::bulk_fetch_allowed("kir://app/index.html", nullptr, "", ""));
  EXPECT_FALSE(page::bulk_fetch_allowed("kir://app/index.html", nullptr, "", nonce));
}

}  // namespace
}  // namespace kir
