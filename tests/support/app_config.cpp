#include "support/app_config.h"

namespace orvex::test {

framework::AppConfig app_config(const std::filesystem::path& dir) {
  framework::AppConfig c;
  c.product_name = "Orvex";
  c.version = "0.16.0-local79";
  c.identifier = "com.orvex.desktop";
  c.assets = &framework::embedded_assets();
  c.web_data_dir = dir / "data";
  c.web_cache_dir = dir / "cache";
  c.runtime_workers = 2;
  return c;
}

}  // namespace orvex::test
