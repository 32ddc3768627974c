#pragma once
// The Grafana Cloud subcommands of `quillctl connection`: each sends one
// request about the stack linked to a connection and shows the reply. The
// server decides everything; the client forwards the user's choice or JSON
// request.
//
//   cloud-setup         GET  C/grafana-cloud                        reply as pretty JSON
//   cloud-discover      POST /api/v1/connections/grafana-cloud/discover   (request file)
//   cloud-manage        POST C/grafana-cloud/manage {"action", "resource_id"}
//   cloud-use           POST C/grafana-cloud/usages                 (request file)
//   cloud-usage         GET  C/grafana-cloud/usages/U
//   cloud-usage-manage  POST C/grafana-cloud/usages/U/manage {"action"}
//   cloud-draft         POST C/grafana-cloud/usages/U/draft {"phase"}
//   cloud-check         POST C/grafana-cloud/usages/U/check {"signal"}
//
// C is connection_path of CONNECTION, U the usage as one encoded segment.
// The replies of cloud-setup, cloud-discover, cloud-use and cloud-usage
// print as pretty JSON in both output modes. Table-mode confirmations:
//   cloud-manage        "Cloud credential operation completed; review setup and rollout separately"
//   cloud-usage-manage  "Writer operation completed; review the export rollout separately"
//   cloud-draft         "review change set {change_set_id of the reply}"
// cloud-check prints status, checked and version, and exits 3 unless the
// reply's status is "accepted".
//
// A request FILE of "-" is read from standard input: for cloud-discover any
// failure there is "expected Cloud discovery JSON on stdin"; for cloud-use
// it is the JSON reader's message. Nothing is sent when the request cannot
// be read.
#include "commands/connections/connection_args.h"
#include "commands/framework/context.h"

namespace qm::commands {

int run_cloud_setup(const connection::CloudSetup& args, CommandContext& ctx);
int run_cloud_discover(const connection::CloudDiscover& args, CommandContext& ctx);
int run_cloud_manage(const connection::CloudManage& args, CommandContext& ctx);
int run_cloud_use(const connection::CloudUse& args, CommandContext& ctx);
int run_cloud_usage(const connection::CloudUsage& args, CommandContext& ctx);
int run_cloud_usage_manage(const connection::CloudUsageManage& args, CommandContext& ctx);
int run_cloud_draft(const connection::CloudDraft& args, CommandContext& ctx);
int run_cloud_check(const connection::CloudCheck& args, CommandContext& ctx);

}  // namespace qm::commands
