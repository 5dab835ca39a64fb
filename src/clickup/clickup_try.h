// Early return for ClickupResult values inside the ClickUp code:
//   std::string token = CLICKUP_TRY(clickup_connected_token());
#pragma once

#include <utility>

#include "commands/command.h"

#define CLICKUP_TRY(expr)                                                                    \
  ({                                                                                         \
    auto clickup_try_result_ = (expr);                                                       \
    if (!clickup_try_result_.ok())                                                           \
      return ::orvex::commands::RecordFailure<::orvex::records::ClickUpError>{clickup_try_result_.error()}; \
    std::move(clickup_try_result_.value());                                                  \
  })
#define CLICKUP_TRY_STATUS(expr)                                                             \
  do {                                                                                       \
    auto clickup_try_status_ = (expr);                                                       \
    if (!clickup_try_status_.ok())                                                           \
      return ::orvex::commands::RecordFailure<::orvex::records::ClickUpError>{clickup_try_status_.error()}; \
  } while (0)
