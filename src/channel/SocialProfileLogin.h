#pragma once
// The social login shared by DefaultChannel and GooglePlayChannel, and their stored profile record.
//
// LoginFacebook:
//   1. The service reports a logged-in user: the stored record under "FACE_BOOK_INFO" is reported
//      as "success"; with none stored, `logout` runs and "fail" is reported. Nothing is requested.
//   2. Otherwise a login with the read permissions "public_profile", "email" is started; when it
//      answers and the service still reports nobody logged in, "fail" is reported.
//   3. Else the access token's user id is logged (never the token) and the profile is requested;
//      when it answers (its raw text logged first when `logRawAnswer`), the profile record is
//      built, logged, stored and reported as "success". An answer that is unusable (a failed
//      request included) stores nothing and is reported as "fail"; the reason goes to the error log.
// The steps after 1 capture nothing of the variant, so a variant replaced meanwhile is harmless.
//
// Main thread only.
#include <functional>
#include <string>

namespace GameChannel {

inline constexpr const char* kFacebookLoginType = "facebook";
inline constexpr const char* kAppleLoginType = "apple";
inline constexpr const char* kFacebookInfoKey = "FACE_BOOK_INFO";
inline constexpr const char* kAppleInfoKey = "APPLE_INFO";
inline constexpr const char* kProfileQuery = "me?fields=id,name,picture.width(800).height(800)";

void LoginFacebookFlow(const std::function<void()>& logout, bool logRawAnswer);

// The settings store's text under `key`; empty when missing.
std::string ReadRecord(const char* key);
void StoreRecord(const char* key, const std::string& value);

}  // namespace GameChannel
