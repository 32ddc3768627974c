/*
 * Adds the enroll arguments to a command spec and reads them back into EnrollArgs.
 * enroll_args_from_matches takes each value by the id that augment_enroll_args gave it, so both
 * must change together. Paired and dependent options are declared here, leaving their checks to
 * the parser.
 */
#include "commands/fleet/enroll_args.h"

namespace qm::commands {

CommandSpec augment_enroll_args(CommandSpec command) {
  // AGENT is checked against kEnrollAgentNames by the parser and converted again by
  // parse_enroll_agent when read.
  command.add(ArgSpec::positional_arg("agent", "AGENT", "").value_list(kEnrollAgentNames).require());
  // The token is required, but QUILLMESH_ENROLLMENT_TOKEN can supply it instead of the command
  // line.
  command.add(ArgSpec::option("token", "token", "TOKEN", "Enrollment token (qmn_\xE2\x80\xA6)")
                  .require()
                  .env("QUILLMESH_ENROLLMENT_TOKEN")
                  .hidden_env_value());
  // cert and key each require the other, so mTLS material is given as a pair or not at all.
  command.add(
      ArgSpec::option("cert", "cert", "CERT", "Client certificate (PEM) for mTLS").path_value().requires_arg("key"));
  command.add(ArgSpec::option("key", "key", "KEY", "Client key (PEM) for mTLS").path_value().requires_arg("cert"));
  command.add(ArgSpec::option("out", "out", "OUT", "Env file to write (default: stdout); vector: the bootstrap only")
                  .path_value());
  // --reuse is accepted only together with --out.
  command.add(ArgSpec::flag("reuse", "reuse",
                            "Keep the --out file while the server accepts its token, enrolling only when it is "
                            "missing or refused (telegraf, vector), so a pod or a configuration run can repeat the "
                            "command")
                  .requires_arg("out"));
  command.add(ArgSpec::option("root", "root", "ROOT",
                              "vector: the root the bootstrap, /etc/default/vector, the systemd drop-in and the "
                              "identity files are written under")
                  .path_value()
                  .default_to("/"));
  command.add(ArgSpec::option("ca_file", "ca-file", "CA_FILE",
                              "vector: CA file on this host for the agent listener's certificate"));
  command.add(ArgSpec::option("hostname", "hostname", "HOSTNAME", "Host name to enroll as (default: this machine's)"));
  // QUILLCTL_AGENT_URL can supply the listener URL instead of the option.
  command.add(ArgSpec::option("agent_url", "agent-url", "AGENT_URL",
                              "Agent listener URL (default: the server's, port 8444 for 8443)")
                  .env("QUILLCTL_AGENT_URL"));
  return command;
}

EnrollArgs enroll_args_from_matches(Matches& matches) {
  EnrollArgs args;
  std::string agent = matches.take_required("agent");
  std::optional<EnrollAgent> kind = parse_enroll_agent(agent);
  // A name that parse_enroll_agent does not know is reported as an invalid value of agent rather
  // than dropped.
  if (!kind) throw matches.invalid_value("agent", agent, "not an agent to enroll");
  args.agent = *kind;
  args.token = matches.take_required("token");
  args.cert = matches.take_one("cert");
  args.key = matches.take_one("key");
  args.out = matches.take_one("out");
  // False unless --reuse was given.
  args.reuse = matches.flag("reuse");
  // Only a root that is present replaces the default already held in args.root.
  if (std::optional<std::string> root = matches.take_one("root")) args.root = std::move(*root);
  args.ca_file = matches.take_one("ca_file");
  args.hostname = matches.take_one("hostname");
  args.agent_url = matches.take_one("agent_url");
  return args;
}

}  // namespace qm::commands
