# Sourced by demo.sh and screenshots.sh: the demonstration folder with two fake
# EmpireCMS sites on loopback (one GBK, one UTF-8), a few article files and the
# configuration with both, as the program keeps it.
#
# demo_prepare BACKEND [PAUSE-MIN PAUSE-MAX] sets `work` (the folder), `config` (its
# configuration file) and `site_names`; the pauses are the seconds each site waits
# between two articles. When the sourcing script exits, the fake sites are stopped and
# the folder is removed, unless `demo_keep` is true (then its path is told).

demo_pids=()
demo_keep=${demo_keep:-false}
demo_stop_sites() {
  for pid in "${demo_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${demo_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
demo_end() {
  demo_stop_sites
  if [ "$demo_keep" = true ]; then
    echo "== the demonstration folder is kept: $work"
  else
    rm -rf "$work"
  fi
}

# demo_start_site NAME ENCODING PASSWORD [BACKEND-ARGUMENTS...] starts a fake site and
# waits for its address; sets `domain` for the site record. Not run in a subshell, so
# the cleanup sees every process it started.
demo_start_site() {
  local name=$1 encoding=$2 password=$3
  shift 3
  "$demo_backend" "$@" --encoding "$encoding" --user admin --password "$password" > "$work/$name.out" 2>&1 &
  demo_pids+=($!)
  for _ in $(seq 100); do
    if grep -q "domain for the site record:" "$work/$name.out"; then
      domain=$(sed -n 's/.*domain for the site record: //p' "$work/$name.out")
      return
    fi
    sleep 0.05
  done
  echo "demo: the fake site $name did not start" >&2
  cat "$work/$name.out" >&2
  exit 1
}

demo_site_section() {
  local n=$1 domain=$2 password=$3 encoding=$4 dir=$5
  cat <<INI
[站点序号_$n]
启用=真
用户=admin
密码=$password
域名=$domain
编码=$encoding
目录=e/admin
文章目录=$dir
文件过滤=*.txt
文件编码=0
栏目ID=2
首行标题=真
关键词方式=1
关键词数1=2
关键词数2=3
标签方式=2
作者数据=Tessivane
内容摘要数1=20
内容摘要数2=30
点击数1=50
点击数2=150
刷新HTML类型=1
颜色=-16777216
更新间隔1=$demo_pause_min
更新间隔2=$demo_pause_max
INI
}

demo_prepare() {
  demo_backend=$1
  demo_pause_min=${2:-0.1}
  demo_pause_max=${3:-0.3}
  work=$(mktemp -d "${TMPDIR:-/tmp}/vesk-demo-XXXXXX")
  trap demo_end EXIT

  local gbk_domain utf8_domain
  demo_start_site gbk-site gbk demo-gbk-pass
  gbk_domain=$domain
  demo_start_site utf8-site utf8 demo-utf8-pass
  utf8_domain=$domain
  site_names=(gbk-site utf8-site)

  # Article files (UTF-8; the program detects their encoding).
  local site
  for site in gbk utf8; do
    mkdir -p "$work/articles-$site"
    printf '春天来了，公园里的花都开了。\n市民纷纷走出家门踏青赏花。\n' > "$work/articles-$site/春天的公园.txt"
    printf '[#5#]新款手机发布\n今天发布了一款新手机，屏幕更大，电池更耐用。\n' > "$work/articles-$site/手机新闻.txt"
    printf '城市地铁新线路开通运营\n<p>国内新闻一则：城市地铁新线路今天开通运营，沿线居民出行更方便。</p>\n' > "$work/articles-$site/地铁.txt"
  done

  # The configuration as the program keeps it: GBK, CR LF.
  config="$work/Vesk·Tessivane.ini"
  {
    cat <<INI
[基本配置]
先后独立=真
同步循环=假
同时站点数=2
访问方式=1
[站点配置]
站点数=2
现行项=0
INI
    demo_site_section 1 "$gbk_domain" demo-gbk-pass 1 "$work/articles-gbk"
    demo_site_section 2 "$utf8_domain" demo-utf8-pass 0 "$work/articles-utf8"
  } | sed 's/$/\r/' | iconv -f UTF-8 -t GB18030 > "$config"
  chmod 600 "$config"
}
