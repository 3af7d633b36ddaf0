// The account model against scripted hosts: sign-in, sign-up and social sign-in with every kind
// of answer, the local reset, the profile fetch and save, the password reset, the under-16 rule
// with the device copy, the saved room, and what never reaches a trace.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "hub/account/account_fixture.h"
#include "hub/models/m_gameslist.h"
#include "hub/models/m_interface.h"
#include "hub/vazevev/vazevev.h"
#include "platform/phone_bridge.h"
#include "platform/store.h"

namespace {

using accounttest::AccountTest;
using accounttest::kRegistrationUrl;
using accounttest::kResetUrl;
using accounttest::kUserSaveUrl;
using accounttest::kUserUrl;
using accounttest::Profile;
using hub::m_account;
using nettest::Json;
using nettest::kLoginUrl;
using nettest::kSaveUrl;
using nettest::TokenBody;
using platform::Value;

// The tests send this text as the password and then search the trace for it, so it has to be
// distinctive: a text that is traced for some other reason would fail those checks.
const char* const kPassword = "Pass-word-77";

// Gives the "data" part of the device's account record, or null when the record or that part is
// absent. Two calls can therefore be compared directly to show that nothing was written between
// them.
Value StoredAccountData(platform::DocumentStore& store) {
  Value record = store.Find("zurireza/local", "name", "account");
  return record.is_object() ? record.value("data", Value()) : Value();
}

// Gives the whole record, with the setting itself under "value". A null result means there is no
// record of that name, which is how the tests tell a deleted setting from an emptied one.
Value UserRecord(platform::DocumentStore& store, const std::string& name) {
  return store.Find("zurireza/user", "name", name);
}

// ---- Sign-in and sign-up -------------------------------------------------------------------

struct LoginAnswer {
  // It becomes the tail of the generated test name, where GoogleTest takes only letters, digits
  // and underscores, hence "no_answer" and not "no answer".
  const char* what;
  platform::HttpAnswer answer;
  bool signedIn;
  std::optional<Value> sent;  // the one Event_User_LoggedIn payload; none: no message
};

// The position of a row is the second test parameter, and the list is built anew on each call. A
// new row is picked up by both sign-in and sign-up through the size of this list.
std::vector<LoginAnswer> LoginAnswers() {
  // The body claims success under a 504, so the row shows that the HTTP status wins. The body also
  // has no message, and the expected text is then the status message; "server_error" has a message
  // in its body and that one is expected.
  platform::HttpResponse timeout = Json(504, Value{{"status", true}});
  timeout.statusMessage = "Gateway Timeout";
  return {
      {"accepted", Json(200, TokenBody("acc-new", "ref-new", 42)), true,
       Value{{"status", true}, {"userId", 42}}},
      {"refused", Json(200, Value{{"status", false}, {"message", "Wrong e-mail or password"}}),
       false, Value{{"status", false}, {"message", "Wrong e-mail or password"}}},
      {"server_error", Json(500, Value{{"message", "Try later"}}), false,
       Value{{"status", false}, {"message", "Try later"}}},
      {"gateway_timeout", timeout, false, Value{{"status", false}, {"message", "Gateway Timeout"}}},
      {"not_json", platform::HttpResponse::FromServer(200, "OK", "<html>"), false,
       Value{{"status", false}}},
      {"no_answer", std::nullopt, false, std::nullopt},
  };
}

// The bool picks sign-up or sign-in and the number picks the answer, so the 6 rows of LoginAnswers
// give 12 runs. Both ways in are held to the same expectations; they differ in the URL and in the
// name of the e-mail field.
class LoginTest : public AccountTest,
                  public ::testing::WithParamInterface<std::tuple<bool, size_t>> {
 protected:
  bool SignUp() const { return std::get<0>(GetParam()); }
  LoginAnswer Case() const { return LoginAnswers()[std::get<1>(GetParam())]; }
  const std::string& Url() const { return SignUp() ? kRegistrationUrl : kLoginUrl; }
  // The record is passed as a named variable and handed back, so that the test can look at what
  // the call left in it. A temporary would hide a key that was added and not removed.
  Value Send() {
    Value params = SignUp() ? Value{{"email", "new@mail.org"}, {"password", kPassword}}
                            : Value{{"loginOrEmail", "new@mail.org"}, {"password", kPassword}};
    if (SignUp()) {
      Account().TrySignUp(params);
    } else {
      Account().TrySignIn(params);
    }
    return params;
  }
};

// The device is first given state worth losing: two games, a player name and a joined room. A
// success must wipe it and fetch the new profile; any other answer must leave it alone.
TEST_P(LoginTest, EachAttemptEndsWithOneMessageAndOnlyASuccessResetsTheDevice) {
  const LoginAnswer c = Case();
  p.store.Insert("zurireza/games", Value{{"id", 3}, {"name", "Three"}});
  p.store.Insert("zurireza/games", Value{{"id", 8}, {"name", "Eight"}});
  StartOnline();
  // Start-up may or may not have written this record. Inserting it when absent and then updating
  // it gives "Guest01" in both cases without a second record of the same name.
  if (UserRecord(p.store, "user_name").is_null()) {
    p.store.Insert("zurireza/user", Value{{"name", "user_name"}, {"value", "Guest01"}});
  }
  p.store.Update("zurireza/user", "name", "user_name", Value{{"value", "Guest01"}});
  if (UserRecord(p.store, "join_room").is_null()) {
    p.store.Insert("zurireza/user", Value{{"name", "join_room"}, {"value", "de_general"}});
  }
  // These are taken after start-up and before the attempt, so the checks below compare against
  // what the attempt itself changed and not what start-up did.
  const Value accountBefore = StoredAccountData(p.store);
  const size_t saveDeletions = p.host.SaveDeletions().size();
  const size_t mark = Mark();

  Value params = Send();
  EXPECT_FALSE(params.contains("endpoint")) << "the server client takes it out again";
  const auto* sent = LastTo(Url());
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->json.value("password", ""), kPassword);
  EXPECT_FALSE(sent->json.contains("endpoint"));
  EXPECT_TRUE(sent->json.contains("deviceId"));
  // Counted after the request went out and before it is answered, so that one more fetch on
  // success can only be due to the answer.
  const size_t userAsks = p.http.CountUrl(kUserUrl);
  Answer(Url(), c.answer);

  if (c.signedIn) {
    EXPECT_EQ(UserRecord(p.store, "user_name").value("value", ""), "unknown");
    EXPECT_TRUE(UserRecord(p.store, "join_room").is_null());
    // The deletions made before the attempt are skipped by the saved count. What remains must be
    // one deletion for each game in the store, in the order they were inserted: 3, then 8.
    EXPECT_EQ(std::vector<int64_t>(p.host.SaveDeletions().begin() + saveDeletions,
                                   p.host.SaveDeletions().end()),
              (std::vector<int64_t>{3, 8}));
    // The change of user id goes out at once, but the sign-in is not told yet. It waits for the
    // profile fetch that the login answer starts.
    EXPECT_EQ(AccountMessagesFrom(mark),
              std::vector<std::string>{platform::kCommandApplicationChangeUserId})
        << "nothing more before the profile answer";
    ASSERT_EQ(p.http.CountUrl(kUserUrl), userAsks + 1);
    // The fetch must already carry the token from the login answer; with the earlier one the
    // server would answer for the earlier player.
    EXPECT_EQ(LastTo(kUserUrl)->request.headers.front().value, "Bearer acc-new");
    // The server still calls this player a guest. The model overrides that after a sign-in, which
    // the role checks below depend on.
    Answer(kUserUrl, 200, Profile(Value{{"usertype", "guest"}, {"userName", "Newbie"}}));
    // The order matters to listeners: the profile update comes before the sign-in message, so
    // whoever hears Event_User_LoggedIn can already read the new profile.
    EXPECT_EQ(AccountMessagesFrom(mark),
              (std::vector<std::string>{platform::kCommandApplicationChangeUserId,
                                        m_account::Event_User_DataUpdated,
                                        m_account::Event_User_LoggedIn}));
    const Value* held = Account().GetAccountData();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->value("usertype", ""), "user") << "a signed-in player is a user";
    EXPECT_EQ(held->value("name", ""), "Newbie");
    EXPECT_EQ(Account().GetUserRole(), "user");
  } else {
    EXPECT_EQ(p.http.CountUrl(kUserUrl), userAsks) << "no profile fetch";
    EXPECT_EQ(StoredAccountData(p.store), accountBefore);
    EXPECT_EQ(UserRecord(p.store, "user_name").value("value", ""), "Guest01");
    EXPECT_FALSE(UserRecord(p.store, "join_room").is_null());
    EXPECT_EQ(p.host.SaveDeletions().size(), saveDeletions);
    EXPECT_EQ(Account().GetUserRole(), "guest");
  }
  const std::vector<Value> loggedIn = bus.Payloads(m_account::Event_User_LoggedIn);
  if (c.sent) {
    ASSERT_EQ(loggedIn.size(), 1u);
    // The default is the opposite of the expected status, so a payload without "status" fails here
    // and does not pass by accident.
    EXPECT_EQ(loggedIn[0].value("status", !c.signedIn), c.signedIn);
    // The fields named in the row are compared one by one, and a missing field reads as null and
    // fails. Further fields are tolerated, apart from the two tokens ruled out below.
    for (const auto& [key, value] : c.sent->items()) {
      EXPECT_EQ(loggedIn[0].value(key, Value()), value) << key;
    }
    EXPECT_FALSE(loggedIn[0].contains("access_token"));
    EXPECT_FALSE(loggedIn[0].contains("refresh_token"));
  } else {
    EXPECT_TRUE(loggedIn.empty());
    // A lost answer is treated as a connection problem and not as a refusal: the network state
    // changes and no sign-in message is sent.
    EXPECT_EQ(Net().OnlineState(), std::optional<bool>(false)) << "no answer turns offline";
  }
  EXPECT_FALSE(trace.Contains(kPassword));
  if (c.sent && c.sent->contains("message")) {
    EXPECT_FALSE(trace.Contains((*c.sent)["message"].get<std::string>()))
        << "the login answer stays out of the trace";
  }
  EXPECT_FALSE(trace.Contains("acc-new"));
  EXPECT_FALSE(trace.Contains("ref-new"));
}

// Every answer is run for both ways in, and the name generator reads the same two parameters,
// giving names such as "SignUp_refused" for (true, 1).
INSTANTIATE_TEST_SUITE_P(SignInAndSignUp, LoginTest,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Range<size_t>(0, LoginAnswers().size())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "SignUp_" : "SignIn_") +
                                  LoginAnswers()[std::get<1>(info.param)].what;
                         });

// Once the login answer is accepted, the player is signed in. A refused profile fetch is told as a
// failed update, but it must not turn the sign-in into a failure.
TEST_F(AccountTest, AFailedProfileAnswerStillEndsTheSignInAsASuccess) {
  StartOnline();
  // This has to be a copy. GetAccountData gives a pointer to the held profile, and comparing
  // through that pointer later would compare the profile with itself.
  const Value before = *Account().GetAccountData();
  const size_t mark = Mark();
  Account().TrySignUp(Value{{"email", "new@mail.org"}, {"password", kPassword}});
  Answer(kRegistrationUrl, 200, TokenBody("acc-new", "ref-new"));
  Answer(kUserUrl, 500, Value{{"status", false}});
  EXPECT_EQ(AccountMessagesFrom(mark),
            (std::vector<std::string>{platform::kCommandApplicationChangeUserId,
                                      m_account::Event_User_DataUpdated,
                                      m_account::Event_User_LoggedIn}));
  // The two defaults are again the opposite of what is expected, so both messages must really
  // carry a status.
  EXPECT_EQ(bus.Payloads(m_account::Event_User_DataUpdated).back().value("status", true), false);
  EXPECT_EQ(bus.Payloads(m_account::Event_User_LoggedIn).back().value("status", false), true);
  EXPECT_EQ(*Account().GetAccountData(), before) << "the held profile keeps its value";
}

// The fetch in flight was sent with the old token, so its answer belongs to the guest. The model
// lets it finish, does not count it as the new player's profile, and asks once more before it ends
// the sign-in.
TEST_F(AccountTest, ASignInWhileAProfileFetchIsInFlightAsksAgainWithTheNewToken) {
  StartLoggedIn();
  ASSERT_EQ(Pending(kUserUrl), 1u) << "going online asked the guest's profile";
  const size_t mark = Mark();
  Account().TrySignIn(Value{{"loginOrEmail", "me@mail.org"}, {"password", kPassword}});
  Answer(kLoginUrl, 200, TokenBody("acc-new", "ref-new"));
  EXPECT_EQ(Pending(kUserUrl), 1u) << "no second fetch while one is in flight";

  Answer(kUserUrl, 200, Profile(Value{{"usertype", "guest"}, {"userName", "Guest01"}}));
  EXPECT_EQ(bus.Count(m_account::Event_User_LoggedIn), 0u) << "the guest's profile is stale";
  // The stale answer itself sets off the repeat: the pending count is 1 again right after it, now
  // with the new token.
  ASSERT_EQ(Pending(kUserUrl), 1u);
  EXPECT_EQ(LastTo(kUserUrl)->request.headers.front().value, "Bearer acc-new");

  Answer(kUserUrl, 200, Profile(Value{{"usertype", "user"}, {"userName", "Player"}}));
  EXPECT_EQ(bus.Count(m_account::Event_User_LoggedIn), 1u);
  EXPECT_EQ(Account().GetAccountData()->value("name", ""), "Player");
  // The server save's answer makes the hub go online again: one more fetch, no more sign-in.
  Answer(kSaveUrl, 200, nettest::SaveBody(Value::array()));
  // Each answer may be followed by another fetch, so the loop runs until nothing is pending. It
  // checks that later profile answers do not tell the same sign-in a second time.
  while (Pending(kUserUrl) > 0) {
    Answer(kUserUrl, 200, Profile(Value{{"usertype", "user"}, {"userName", "Player"}}));
  }
  EXPECT_EQ(bus.Count(m_account::Event_User_LoggedIn), 1u);
  EXPECT_EQ(AccountMessagesFrom(mark).back(), m_account::Event_User_DataUpdated);
}

// Unlike a refused profile, a profile fetch without an answer leaves the sign-in open. It ends
// when the next fetch, started by going online, brings the profile.
TEST_F(AccountTest, ASignInDropsTheEarlierPlayersCopyAndEndsOnceItsProfileComes) {
  StartOnline();
  // This puts a birth of 2019-01-02 in the held profile and in the device copy. By the rule tested
  // further down, such a player counts as under 16 until 2035-01-02.
  Account().SetUserSixteenLocal(Value{{"year", 2019}, {"month", 1}, {"day", 2}});
  ASSERT_TRUE(Account().IsUserLessSixteenAge()) << "the earlier player was under 16";
  Account().TrySignIn(Value{{"loginOrEmail", "me@mail.org"}, {"password", kPassword}});
  Answer(kLoginUrl, 200, TokenBody("acc-new", "ref-new"));
  Answer(kUserUrl, std::nullopt);
  EXPECT_EQ(bus.Count(m_account::Event_User_LoggedIn), 0u);
  const Value stored = StoredAccountData(p.store);
  EXPECT_FALSE(stored.contains("birth")) << "the earlier player's device copy is gone";
  EXPECT_FALSE(stored.contains("name"));
  // The role is written when the login is accepted, before any profile of the new player has come.
  EXPECT_EQ(stored.value("usertype", ""), "user");
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  // This also depends on the dropped copy: while a player is under 16, going online starts no
  // fetch, and the sign-in would stay open.
  ASSERT_EQ(Pending(kUserUrl), 1u) << "the new player's profile is asked again";
  Answer(kUserUrl, 200, Profile(Value{{"usertype", "user"}, {"userName", "Player"}}));
  EXPECT_EQ(bus.Count(m_account::Event_User_LoggedIn), 1u);
  EXPECT_FALSE(Account().IsUserLessSixteenAge());
}

// A provider's payload is first turned into sign-in parameters, then sent by the same TrySignIn
// that password sign-in uses.
TEST_F(AccountTest, SocialSignInSendsTheProvidersIdentityToken) {
  struct Case {
    const char* provider;
    Value payload;
    Value params;  // null: no sign-in
  };
  // Both an id and a token are given to show which one is sent: the provider's field takes
  // "idtok-1", and "sub-1" appears nowhere in the parameters.
  const Value complete{
      {"result", "complete"}, {"id", "sub-1"}, {"email", "s@mail.org"}, {"token", "idtok-1"}};
  // A missing e-mail is simply left out. An unknown provider, a cancelled dialog, a missing or
  // empty token and a null payload each give null, which means there is nothing to sign in with.
  const Case cases[] = {
      {"google", complete, Value{{"googleId", "idtok-1"}, {"email", "s@mail.org"}}},
      {"apple", complete, Value{{"appleId", "idtok-1"}, {"email", "s@mail.org"}}},
      {"fb", complete, Value{{"facebookId", "idtok-1"}, {"email", "s@mail.org"}}},
      {"fb", Value{{"result", "complete"}, {"id", "sub-1"}, {"token", "idtok-1"}},
       Value{{"facebookId", "idtok-1"}}},
      {"other", complete, nullptr},
      {"google", Value{{"result", "cancelled"}}, nullptr},
      {"google", Value{{"result", "complete"}, {"id", "sub-1"}}, nullptr},
      {"google", Value{{"result", "complete"}, {"id", "sub-1"}, {"token", ""}}, nullptr},
      {"google", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + " " + c.payload.dump());
    EXPECT_EQ(m_account::SocialSignInParams(c.provider, c.payload), c.params);
  }

  // What the desktop bridge gives goes to the servers as the provider's field.
  StartOnline();
  const Value identity =
      platform::PhoneBridge::SignCallBackPayload(platform::SocialIdentity{"sub-2", "", "idtok-2"});
  Account().TrySignIn(m_account::SocialSignInParams("google", identity));
  const auto* sent = LastTo(kLoginUrl);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->json.value("googleId", ""), "idtok-2");
  EXPECT_FALSE(sent->json.contains("password"));
  Answer(kLoginUrl, 200, Value{{"status", false}, {"message", "The social sign-in was refused"}});
  EXPECT_EQ(bus.Payloads(m_account::Event_User_LoggedIn).back().value("message", ""),
            "The social sign-in was refused");
  // The identity token is a credential like the password, so it is held to the same rule for
  // traces.
  EXPECT_FALSE(trace.Contains("idtok-2"));
}

// ---- Profile -------------------------------------------------------------------------------

TEST_F(AccountTest, TheHeldProfileIsBuiltFromTheServersProfile) {
  // The held record differs from the server's: "userName" is kept as "name", and "attributes" is
  // added.
  struct Case {
    const char* what;
    Value user;
    Value held;
  };
  const Case cases[] = {
      {"everything",
       Value{{"usertype", "user"},
             {"userName", "Player"},
             {"email", "p@mail.org"},
             {"gender", "female"},
             {"birth", "2001-03-07"}},
       Value{{"usertype", "user"},
             {"name", "Player"},
             {"email", "p@mail.org"},
             {"gender", "female"},
             {"birth", "2001-03-07"},
             {"attributes", {{"tmp_date", false}}}}},
      {"no gender, no birth, no e-mail", Value{{"usertype", "guest"}, {"userName", "Guest01"}},
       Value{{"usertype", "guest"},
             {"name", "Guest01"},
             {"gender", "male"},
             {"birth", "1990-06-15"},
             {"attributes", {{"tmp_date", true}}}}},
      {"a birth that is no date", Value{{"userName", "P"}, {"birth", "2001-02-30"}},
       Value{{"name", "P"},
             {"gender", "male"},
             {"birth", "1990-06-15"},
             {"attributes", {{"tmp_date", true}}}}},
      {"fields of the wrong type", Value{{"userName", 5}, {"gender", false}, {"birth", 2001}},
       Value{{"gender", "male"}, {"birth", "1990-06-15"}, {"attributes", {{"tmp_date", true}}}}},
  };
  StartOnline();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each online message starts one fetch, which gives every row its own answer without a new
    // hub.
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
    ASSERT_EQ(Pending(kUserUrl), 1u);
    Answer(kUserUrl, 200, Profile(c.user));
    ASSERT_NE(Account().GetAccountData(), nullptr);
    EXPECT_EQ(*Account().GetAccountData(), c.held);
    const Value sent = bus.Payloads(m_account::Event_User_DataUpdated).back();
    EXPECT_EQ(sent.value("request", ""), "user");
    EXPECT_EQ(sent.value("user", Value()), c.user) << "the answer goes out as it came";
  }
  // A refused or broken answer leaves the profile and is still told.
  const Value held = *Account().GetAccountData();
  // The three answers are an open refusal, a success without a profile, and a body that is an
  // array. Each must be told exactly once and leave the held profile untouched.
  for (const platform::HttpAnswer& bad :
       {platform::HttpAnswer(Json(200, Value{{"status", false}, {"message", "no"}})),
        platform::HttpAnswer(Json(200, Value{{"status", true}})),
        platform::HttpAnswer(platform::HttpResponse::FromServer(200, "OK", "[1]"))}) {
    p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
    const size_t told = bus.Count(m_account::Event_User_DataUpdated);
    Answer(kUserUrl, bad);
    EXPECT_EQ(*Account().GetAccountData(), held);
    ASSERT_EQ(bus.Count(m_account::Event_User_DataUpdated), told + 1);
  }
  EXPECT_EQ(bus.Payloads(m_account::Event_User_DataUpdated).back().value("status", true), false)
      << "a body that is no record is a refusal";
}

// UpdateUserData returns whether the save was sent. While one is in flight the next is turned down
// and not queued, so the caller has to try again after the answer.
TEST_F(AccountTest, OneSaveAtATimeAndItsAnswerIsToldAsTheSaves) {
  StartOnline();
  EXPECT_TRUE(Account().UpdateUserData(Value{{"userName", "NewName"}}));
  EXPECT_FALSE(Account().UpdateUserData(Value{{"gender", "female"}})) << "one save in flight";
  EXPECT_FALSE(Account().UpdateUserData(Value("text")));
  EXPECT_EQ(Pending(kUserSaveUrl), 1u);
  // The body is just the changed fields as given. The turned-down gender must not have been merged
  // into it.
  EXPECT_EQ(LastTo(kUserSaveUrl)->json, (Value{{"userName", "NewName"}}));

  struct Case {
    const char* what;
    platform::HttpAnswer answer;
    bool status;
    // "Other" is sent in the later rows, yet the name stays "NewName": the held profile follows
    // the server's answer and not the request.
    std::optional<std::string> name;  // the held name after it
  };
  const Case cases[] = {
      {"taken", Json(200, Profile(Value{{"usertype", "user"}, {"userName", "NewName"}})), true,
       "NewName"},
      {"refused", Json(200, Value{{"status", false}, {"message", "Name taken"}}), false, "NewName"},
      {"server error", Json(502, Value{{"status", true}}), false, "NewName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first row answers the save started above; the later rows have to start their own. That
    // this succeeds also shows that an answer, even a refusal, frees the way for the next save.
    if (Pending(kUserSaveUrl) == 0) {
      ASSERT_TRUE(Account().UpdateUserData(Value{{"userName", "Other"}}));
    }
    Answer(kUserSaveUrl, c.answer);
    const Value sent = bus.Payloads(m_account::Event_User_DataUpdated).back();
    EXPECT_EQ(sent.value("request", ""), "user/save");
    EXPECT_EQ(sent.value("status", !c.status), c.status);
    if (std::string(c.what) == "refused") {
      EXPECT_EQ(sent["message"], "Name taken");
    }
    EXPECT_EQ(Account().GetAccountData()->value("name", ""), *c.name);
  }
  // No answer: nothing is told and the next save may go.
  ASSERT_TRUE(Account().UpdateUserData(Value{{"old_password", kPassword}, {"new_password", "x"}}));
  const size_t told = bus.Count(m_account::Event_User_DataUpdated);
  Answer(kUserSaveUrl, std::nullopt);
  EXPECT_EQ(bus.Count(m_account::Event_User_DataUpdated), told);
  // A password change travels through the profile save, so that request must stay out of the trace
  // as well.
  EXPECT_FALSE(trace.Contains(kPassword));
}

TEST_F(AccountTest, PasswordResetAnswersAreToldAsTheyCome) {
  StartOnline();
  struct Case {
    const char* what;
    platform::HttpAnswer answer;
    std::optional<Value> told;
  };
  // The whole payload is compared, so nothing may be added to it. A 500 is told as a refusal even
  // though its body says true, and a lost answer is not told at all.
  const Case cases[] = {
      {"sent", Json(200, Value{{"status", true}, {"message", "Mail sent"}}),
       Value{{"status", true}, {"message", "Mail sent"}}},
      {"unknown", Json(200, Value{{"status", false}, {"message", "Unknown e-mail"}}),
       Value{{"status", false}, {"message", "Unknown e-mail"}}},
      {"server error", Json(500, Value{{"status", true}}), Value{{"status", false}}},
      {"no answer", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The request enters through the interface model here, while its answer is told by the
    // account's own message.
    Root().Interface()->TryResetPasswrod(Value{{"email", "me@mail.org"}});
    ASSERT_EQ(Pending(kResetUrl), 1u);
    EXPECT_EQ(LastTo(kResetUrl)->json, (Value{{"email", "me@mail.org"}}));
    const size_t told = bus.Count(m_account::Event_User_PasswordReset);
    Answer(kResetUrl, c.answer);
    if (c.told) {
      ASSERT_EQ(bus.Count(m_account::Event_User_PasswordReset), told + 1);
      EXPECT_EQ(bus.Payloads(m_account::Event_User_PasswordReset).back(), *c.told);
    } else {
      EXPECT_EQ(bus.Count(m_account::Event_User_PasswordReset), told);
    }
  }
}

// ---- Under-16 rule -------------------------------------------------------------------------

class SixteenTest : public AccountTest {
 protected:
  // Today (server clock) as {year, month, day}, after start-up.
  Value Today() { return Toolkit().GetCurrentDate(); }
  // Only the day number is shifted, with no carry into the next month, and FormatBirth gives ""
  // for a day that does not exist. On the 10th, Birth(16, 1) is the 11th of the same month 16
  // years ago: a player who turns 16 tomorrow.
  std::string Birth(int yearsAgo, int dayShift = 0) {
    const Value today = Today();
    return m_account::FormatBirth(Value{{"year", today["year"].get<int>() - yearsAgo},
                                        {"month", today["month"]},
                                        {"day", today["day"].get<int>() + dayShift}});
  }
};

TEST_F(SixteenTest, TheSixteenthBirthdayCountsAsSixteen) {
  StartOnline();
  // The cases shift the day by one either way. From 2 to 27 the result stays within 1 to 28, which
  // every month has.
  ASSERT_GE(Today()["day"].get<int>(), 2);
  ASSERT_LE(Today()["day"].get<int>(), 27);
  struct Case {
    std::string birth;
    bool under;
  };
  // The border is the birthday itself: 16 years ago today is no longer under 16, one day later
  // still is. A text that is no date counts as not under 16.
  const Case cases[] = {
      {Birth(16), false}, {Birth(16, 1), true},  {Birth(16, -1), false}, {Birth(15), true},
      {Birth(30), false}, {"1990-06-15", false}, {"not-a-date", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.birth);
    (*Account().GetAccountData())["birth"] = c.birth;
    EXPECT_EQ(Account().IsUserLessSixteenAge(), c.under);
  }
  // The birth is removed through the pointer to the held profile, so the rule is shown to read
  // that profile afresh on each call.
  Account().GetAccountData()->erase("birth");
  EXPECT_FALSE(Account().IsUserLessSixteenAge()) << "without a birth nobody is under 16";
}

// For a player under 16 the device copy takes the place of the server's profile: the first answer
// writes it, and from then on going online asks for nothing.
TEST_F(SixteenTest, AnUnder16ProfileIsKeptOnTheDeviceAndNotFetchedAgain) {
  StartOnline();
  const std::string young = Birth(10);
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  Answer(kUserUrl, 200,
         Profile(Value{{"usertype", "user"},
                       {"userName", "Kid"},
                       {"email", "kid@mail.org"},
                       {"gender", "other"},
                       {"birth", young}}));
  Value stored = StoredAccountData(p.store);
  EXPECT_EQ(stored.value("birth", ""), young);
  EXPECT_EQ(stored.value("lessSixteen", false), true);
  EXPECT_EQ(stored.value("name", ""), "Kid");
  EXPECT_EQ(stored.value("gender", ""), "other");
  EXPECT_EQ(stored.value("attributes", Value()), (Value{{"tmp_date", false}}));
  EXPECT_FALSE(stored.contains("email")) << "the device copy holds no e-mail";
  // The answer said "user", but this profile came without a sign-in, so the stored role is not
  // touched.
  EXPECT_EQ(stored.value("usertype", ""), "guest") << "the role is left as it was";

  const size_t asks = p.http.CountUrl(kUserUrl);
  p.te.bus.Send(hub::m_net::Event_Net_Online, Value{{"online", true}, {"lost_count", 0}});
  EXPECT_EQ(p.http.CountUrl(kUserUrl), asks) << "no fetch for a player under 16";

  // Only the birth in the device copy is removed. The copy and the held profile are separate, and
  // each has to be checked.
  Account().RemoveFromSaveBirthDate();
  stored = StoredAccountData(p.store);
  EXPECT_FALSE(stored.contains("birth"));
  EXPECT_EQ(stored.value("name", ""), "Kid") << "the rest of the copy stays";
  EXPECT_EQ(Account().GetAccountData()->value("birth", ""), young) << "the held birth stays";
}

TEST_F(SixteenTest, AfterARestartTheDeviceCopyIsTheProfile) {
  // The copy is written before start-up, so the hub finds it as if an earlier run had left it
  // there.
  p.store.Update("zurireza/local", "name", "account",
                 Value{{"data",
                        {{"usertype", "user"},
                         {"birth", "2019-01-02"},
                         {"lessSixteen", true},
                         {"name", "Kid"},
                         {"gender", "male"},
                         {"attributes", {{"tmp_date", false}}}}}});
  StartLoggedIn();
  // In the sign-in test above the same start leaves one profile fetch pending; the stored under-16
  // birth is what prevents it here.
  EXPECT_EQ(p.http.CountUrl(kUserUrl), 0u) << "going online fetched nothing";
  ASSERT_NE(Account().GetAccountData(), nullptr);
  EXPECT_TRUE(hub::vazevev::Equals(*Account().GetAccountData(), StoredAccountData(p.store)));
  EXPECT_TRUE(Account().IsUserLessSixteenAge());
}

// A record that is no date must change neither the held profile nor the device copy; a valid one
// changes the birth in both.
TEST_F(SixteenTest, SetUserSixteenLocalWritesTheCopyOnlyForADate) {
  StartOnline();
  const Value before = StoredAccountData(p.store);
  const Value held = *Account().GetAccountData();
  // These are no record at all, a month out of range, and a year given as text, which is not
  // converted.
  for (const Value& notADate : {Value(), Value{{"year", 2012}, {"month", 13}, {"day", 1}},
                                Value{{"year", "2012"}, {"month", 1}, {"day", 1}}}) {
    Account().SetUserSixteenLocal(notADate);
  }
  EXPECT_EQ(StoredAccountData(p.store), before);
  EXPECT_EQ(*Account().GetAccountData(), held);

  Account().SetUserSixteenLocal(Value{{"year", 2012}, {"month", 3}, {"day", 7}});
  EXPECT_EQ(Account().GetAccountData()->value("birth", ""), "2012-03-07");
  EXPECT_EQ(Account().GetAccountData()->value("attributes", Value()), held["attributes"])
      << "tmp_date is left as it was";
  EXPECT_EQ(StoredAccountData(p.store).value("birth", ""), "2012-03-07");
  EXPECT_EQ(StoredAccountData(p.store).value("name", ""), "Guest01");
}

// ---- Rooms, role, dates --------------------------------------------------------------------

TEST_F(AccountTest, TheSavedRoomSkipsTheSignInScreensAndCloseGoesForward) {
  StartOnline();
  hub::m_vazevev& root = Root();
  root.SceneSwitch(std::string("v_gameslist"));
  root.SceneSwitch(std::string("v_settings"));
  root.SceneSwitch(std::string("v_signin"));
  // The current scene is a sign-in screen, so the room is taken from the scene below it in the
  // queue.
  Account().SavePreviousRoom();
  EXPECT_EQ(Account().GetPreviousRoom(), "v_settings");
  root.SceneSwitch(std::string("v_signup"));
  Account().SavePreviousRoom();
  EXPECT_EQ(Account().GetPreviousRoom(), "v_settings") << "v_signin below keeps the room";
  // A room named by the caller goes through the same filter, so a sign-in screen cannot be saved
  // this way either.
  Account().SavePreviousRoom(std::string("v_signup"));
  EXPECT_EQ(Account().GetPreviousRoom(), "v_settings");

  const size_t depth = root.SceneQueue().size();
  Account().CloseAccountPage();
  p.te.Tick(0);
  // Closing does not go back through the queue. The saved room is put on top as a new entry, so
  // v_signup becomes the previous scene and the older v_settings entry stays below.
  EXPECT_EQ(root.SceneQueue().size(), depth + 1) << "a forward switch";
  EXPECT_EQ(root.SceneGetCurrent(), std::optional<std::string>("v_settings"));
  EXPECT_EQ(root.SceneGetPrevious(), std::optional<std::string>("v_signup"));

  Account().ChangeScene("v_signin", Value{{"last_scene", "my_account"}});
  p.te.Tick(0);
  EXPECT_EQ(root.SceneGetCurrent(), std::optional<std::string>("v_signin"));
  EXPECT_EQ(bus.Payloads(hub::m_vazevev::Event_Scene_Updated).back()["parameters"],
            (Value{{"last_scene", "my_account"}}));
}

TEST_F(AccountTest, RoleAndLastGameBeforeAnything) {
  CreateHub();
  // The record is removed after the hub is created and before it starts, so start-up finds no
  // account. The readers must then give their defaults, and the profile pointer is null, which
  // callers have to check for.
  p.store.Delete("zurireza/local", "name", "account");
  Start();
  EXPECT_EQ(Account().GetUserRole(), "guest");
  EXPECT_EQ(Account().GetCurrentPlayedGame(), 0);
  EXPECT_EQ(Account().GetAccountData(), nullptr);
}

TEST(AccountDates, BirthTextsAndDateRecords) {
  struct Case {
    const char* text;
    Value date;  // null: does not parse
  };
  // The text needs exactly three numeric parts that form a real calendar day: February 29 is taken
  // for 2000, a leap year, and refused for 2001. Leading zeros are accepted, so "0999" gives 999.
  const Case cases[] = {
      {"2001-03-07", Value{{"year", 2001}, {"month", 3}, {"day", 7}}},
      {"0999-12-31", Value{{"year", 999}, {"month", 12}, {"day", 31}}},
      {"2000-02-29", Value{{"year", 2000}, {"month", 2}, {"day", 29}}},
      {"2001-02-29", nullptr},
      {"2001-13-01", nullptr},
      {"2001-00-10", nullptr},
      {"2001-3", nullptr},
      {"2001-03-07-1", nullptr},
      {"2001-0x-07", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(m_account::GetDateTableFromString(c.text), c.date);
  }
  // The year is padded to four digits and the month and day to two, so 7, 3, 9 gives "0007-03-09".
  // A day that does not exist, such as April 31, gives an empty text.
  EXPECT_EQ(m_account::FormatBirth(Value{{"year", 7}, {"month", 3}, {"day", 9}}), "0007-03-09");
  EXPECT_EQ(m_account::FormatBirth(Value{{"year", 2001}, {"month", 4}, {"day", 31}}), "");
  EXPECT_EQ(m_account::FormatBirth(Value()), "");
}

}  // namespace
