#pragma once
// Spec files the journey tests load.
#include <string>

namespace qm::commands::testing {

// A valid browser Journey named login, with a viewport.
inline const std::string kLoginJourney =
    "apiVersion = \"v1alpha1\"\n"
    "kind = \"Journey\"\n"
    "\n"
    "[metadata]\n"
    "name = \"login\"\n"
    "owner = \"web\"\n"
    "\n"
    "[spec]\n"
    "interval = \"5m\"\n"
    "timeout = \"30s\"\n"
    "selector = { matchLabels = { role = \"synthetic-runner\" } }\n"
    "script = 'app.click({ role: \"button\", name: \"Sign in\" });'\n"
    "\n"
    "[spec.browser]\n"
    "startUrl = \"https://shop.example.com/login\"\n"
    "allowHosts = [\"shop.example.com\", \"cdn.example.com\"]\n"
    "viewport = { width = 1024, height = 768 }\n";

// A valid desktop Journey.
inline const std::string kDesktopJourney =
    "apiVersion = \"v1alpha1\"\n"
    "kind = \"Journey\"\n"
    "[metadata]\n"
    "name = \"erp\"\n"
    "owner = \"it\"\n"
    "[spec]\n"
    "interval = \"15m\"\n"
    "timeout = \"60s\"\n"
    "selector = {}\n"
    "script = \"app.step('x');\"\n"
    "desktop = { app = \"erp.exe\" }\n";

// A valid Layer.
inline const std::string kLayer =
    "apiVersion = \"v1alpha1\"\n"
    "kind = \"Layer\"\n"
    "[metadata]\n"
    "name = \"base\"\n"
    "owner = \"platform\"\n"
    "[spec]\n"
    "precedence = 10\n"
    "agentKind = \"telegraf\"\n"
    "selector = {}\n";

}  // namespace qm::commands::testing
