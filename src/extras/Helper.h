#pragma once
// The framework's helper singleton for scripts' custom data structures; the game start only brings
// it up (Helper::Instance().Startup()).
#include "core/MonoSingleton.h"

namespace quill {

class Helper : public MonoSingleton<Helper> {};

}  // namespace quill
