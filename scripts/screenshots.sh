#!/usr/bin/env bash
# Screenshots of the main pages in both themes, against a fresh lumova-service, for looking at.
# Usage: scripts/screenshots.sh [build-dir] [out-dir]
set -euo pipefail
build_dir="${1:-build/dev}"
out="${2:-build/screenshots}"
mkdir -p "$out"
tmp="$(mktemp -d)"; trap 'kill ${svc:-0} 2>/dev/null || true; rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR="$tmp/xdg"; mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
"$build_dir/tools/service/lumova-service" --port 0 --fixed-captcha 2468 >"$tmp/svc.log" 2>&1 & svc=$!
for _ in $(seq 100); do grep -q '^LUMOVA_READY=1' "$tmp/svc.log" && break; sleep 0.1; done
url=$(sed -n 's/^LUMOVA_SERVICE_URL=//p' "$tmp/svc.log")
rt=$(sed -n 's/^LUMOVA_REALTIME_URL=//p' "$tmp/svc.log")

# A signed-in session for the pages behind sign-in (a clear-text token is accepted at start).
captcha=$(curl -s "$url/api/auth/captcha" | python3 -c 'import sys,json; print(json.load(sys.stdin)["captchaId"])')
curl -s -X POST "$url/api/auth/login/account" -H 'Content-Type: application/json' \
  -d "{\"account\":\"demo\",\"password\":\"lumova-demo\",\"captchaId\":\"$captcha\",\"captchaCode\":\"2468\"}" \
  >"$tmp/login.json"
session() {  # $1 data dir, $2 current workspace or null
  mkdir -p "$1"
  python3 - "$tmp/login.json" "$1/auth.json" "$2" <<'PY'
import json, sys, time
login = json.load(open(sys.argv[1]))
ws = None if sys.argv[3] == "null" else sys.argv[3]
state = {"token": login["token"], "user": login["user"], "workspaces": login["workspaces"],
         "currentWorkspaceId": ws, "loginAt": int(time.time() * 1000)}
json.dump({"state": state, "version": 0}, open(sys.argv[2], "w"))
PY
}
shot() {  # name scheme route [width height] with data dir prepared by caller in $data
  LUMOVA_COLOR_SCHEME="$2" "$build_dir/src/app/lumova" --service-url "$url" \
    --realtime-url "$rt" --data-dir "$data" --route "$3" ${SHOT_ARGS:-} \
    --screenshot "$out/$1-$2.png" >/dev/null 2>&1
}
conversation() {  # $1 data dir, $2 workspace, $3 title: make that conversation the current one
  python3 - "$tmp/login.json" "$url" "$2" "$3" "$1/storage.json" <<'PY'
import json, sys, urllib.request
token = json.load(open(sys.argv[1]))["token"]
req = urllib.request.Request(sys.argv[2] + "/api/conversations?workspaceId=" + sys.argv[3],
                             headers={"Authorization": "Bearer " + token})
body = json.load(urllib.request.urlopen(req))
items = body if isinstance(body, list) else body.get("conversations", body.get("sessions", []))
match = [c for c in items if c.get("title") == sys.argv[4]]
if match:
    state = {"state": {"currentConversationId": match[0]["id"]}, "version": 0}
    json.dump({"tarnel-chat": json.dumps(state)}, open(sys.argv[5], "w"))
PY
}
for scheme in dark light; do
  data="$tmp/out-$scheme"; shot login "$scheme" /login
  data="$tmp/out-$scheme"; shot register "$scheme" /register
  data="$tmp/ws-$scheme"; session "$data" null; shot workspace "$scheme" /workspace
  data="$tmp/chat-$scheme"; session "$data" ws_research; shot chat "$scheme" /chat
  # Conversations named in SHOT_CONVERSATIONS ("workspace:title;…"), one screenshot each.
  IFS=';' read -ra convs <<<"${SHOT_CONVERSATIONS:-}"
  for i in "${!convs[@]}"; do
    ws="${convs[$i]%%:*}"; title="${convs[$i]#*:}"
    data="$tmp/conv$i-$scheme"; session "$data" "$ws"; conversation "$data" "$ws" "$title"
    shot "conversation$i" "$scheme" /chat
  done
done
ls "$out"
