#!/usr/bin/env bash
# The reader's differential check: builds xmltool at a base commit and from the working tree, reads the
# same inputs with both under the code pages windows-1252, UTF-8 and windows-1251, and prints every
# difference in what they show:
#   dump             the tree: names, texts, raw attribute values, validity
#   dump --prepared  the tree after preparing every node
#   resave           the written bytes and the warnings (stopped before the end, dropped content)
#   keys             the settings store's view, read from the file
# The inputs are the fuzz corpus, the benchmark documents and generated edge cases (deep nesting,
# unquoted attributes, stray '<', entity references, truncated input, NUL bytes, byte order marks,
# declarations, random strings of markup pieces).
#
# Usage: scripts/reader-diff.sh [BASE]     BASE defaults to main; the exit code is 1 on a difference.
# Environment: READER_DIFF_KEEP=1 keeps the temporary folder; READER_DIFF_JOBS sets the parallelism;
# READER_DIFF_CMAKE_ARGS adds arguments to the working tree's configuration (for instance
# -DTRIALDESK_READER_FAST_PATH=OFF, to hold the reader's rules alone against the base).
set -euo pipefail

base=${1:-main}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
jobs=${READER_DIFF_JOBS:-8}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/reader-diff.XXXXXX")
cleanup() {
  git -C "$source_dir" worktree remove --force "$tmp/base-src" >/dev/null 2>&1 || true
  if [ "${READER_DIFF_KEEP:-0}" = 1 ]; then echo "kept $tmp" >&2; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

build() {  # source folder, build folder, extra configuration arguments, targets...
  local src=$1 out=$2 extra=$3
  shift 3
  # shellcheck disable=SC2086  # the extra arguments are split as the caller wrote them
  cmake -S "$src" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIALDESK_TESTS=OFF \
    -DTRIALDESK_BENCH=ON $extra >"$out.log" 2>&1 &&
    cmake --build "$out" --target "$@" >>"$out.log" 2>&1 ||
    { tail -30 "$out.log" >&2; echo "reader-diff: the build in $src failed" >&2; exit 2; }
}

echo "building xmltool at $base and from the working tree" >&2
git -C "$source_dir" worktree add --detach "$tmp/base-src" "$base" >/dev/null 2>&1
build "$tmp/base-src" "$tmp/base-build" "" xmltool
build "$source_dir" "$tmp/work-build" "${READER_DIFF_CMAKE_ARGS:-}" xmltool bench_documents

inputs=$tmp/inputs
mkdir -p "$inputs/corpus" "$inputs/bench" "$inputs/edge"
cp "$source_dir"/fuzz/corpus/xml/* "$inputs/corpus/"
"$tmp/work-build/bench/bench_documents" "$inputs/bench"
python3 - "$inputs/edge" <<'EOF'
import random, sys
out = sys.argv[1]
cases = {}
def add(name, data):
    cases[name] = data if isinstance(data, bytes) else data.encode('latin-1')

add('deep_open', '<a>' * 3000)
add('deep_closed', '<a>' * 3000 + 'x' + '</a>' * 3000)
add('deep_selfclosing', '<a x="1">' * 2000 + '<b/>' + '</a>' * 1000)
add('deep_mixed_case', ''.join(f'<N{i % 7}>' for i in range(1500)) + ''.join(f'</n{i % 7}>' for i in reversed(range(1500))))
add('unquoted', '<a x=1 y=abc z="q" w= "2" v =3 u><b =x/><c x="1"y="2" k=\'s\'/></a>')
add('unquoted_end', '<a x=1/><a x=1 /><a x="1"/ ><a/ ><a / >')
add('stray_lt', '<a>1 < 2</a><<b>>< c></ c><d><</d>text<')
add('lone_lt', '<')
add('lone_gt', '>')
add('lt_slash', '</')
add('entities', '<a x="&amp;&lt;&gt;&quot;&apos;&nbsp;&#65;&#x41;&#200;&#1025;&#xFFFF;&bogus;&&#;&#99999999999;"> &amp; &lt;b&gt; &#233; &#x44F; &#0; &#128; &#159; &nbsp; &x</a>')
add('entities_ends', '<a x=" &amp; " y="&#32;v&#32;" z="  "> &#32; </a>')
add('nul_late', 'x' * 4100 + '<a x="1\0 2" \0y="3">t\0u</a\0><b\0c/>')
add('nul_early', '<a>\0</a>')
add('bom_utf8', b'\xef\xbb\xbf<?xml version="1.0" encoding="utf-8"?><a x="\xc3\xa9">\xd0\xb9</a>')
add('bom_utf16', b'\xff\xfe<\0a\0>\0<\0/\0a\0>\0')
add('declarations', '<?xml version="1.0" encoding="windows-1251"?><?xml-stylesheet href="x"?><!DOCTYPE x [<!ENTITY a "b">]><a><![CDATA[ <x> ]]><!ELEMENT y><?pi ?></a>')
add('declaration_only', '<?xml version="1.0"?>')
add('declaration_odd', '<?xml encoding="utf-8" encoding="koi8-r"?><?XML?><?xml?><? xml?><a/>')
add('comments', '<!-- c --><a><!-- -- inside --><!---><!----><!-- x -></a>rest')
add('empty_tags', '<a></ ></a>after')
add('empty_comment_stop', '<a><!----></a><b/>')
add('self_closing', '<a/><a /><a x="1"/><a x="1" /><a\t/>')
add('line_ends', '<a x="a\r\nb\nc\rd" y="\r"\r\nz="1"\r\n>\r\n t \r\n</a>')
add('high_bytes', '<\xe9t\xe9 \xe9="\xe9\x80\xff">\xe9\xa0\xc0</\xc9T\xc9>')
add('utf8_bytes', '<a x="\xd0\xb9\xe2\x82\xac\xf0\x9f\x98\x80\xc3" y="\xed\xa0\x80">\xd0\xb9</A>')
add('close_case', '<Abc></aBC><Abc><x></ABC><q></zz>')
add('mismatch', '<a><b><c></b>tail</a>more')
add('texts', 'lead<a>one<b/>two<c></c>three</a>trail')
add('blank_texts', ' \t\r\n<a> \t </a>  <b>  x  </b>\t')
add('many_attributes', '<a ' + ' '.join(f'k{i}="v{i}"' for i in range(40)) + '/><b ' + ' '.join(f'k{i}="&amp;{i}"' for i in range(36)) + '/>')
add('repeated_attributes', '<a x="1" x="2" X="3"/>')
add('attribute_shapes', '<a x = "1" y="2"z="3" "w" = "4" =="5" q="6></a>')
add('quotes_open', '<a x="never closed>')
add('question_names', '<a?b x="1"/><?a x="1"?><a-b/><!a/><!-a/>')
add('slash_inside', '<a/b x="1/2"/c>t/u</a/b>')
add('gt_inside', '<a x="1>2">a>b</a>')
add('long_text', '<a>' + 'word ' * 5000 + '</a>')
add('long_names', '<' + 'n' * 5000 + ' ' + 'k' * 3000 + '="' + 'v' * 7000 + '"/>')
sample = '<?xml version="1.0"?>\r\n<Root a="1">\r\n  <K x="&amp;" y=\'2\' z=3>t &lt; u</K>\r\n  <!-- c -->\r\n  <L/>\r\n</Root>\r\n'
for n in range(len(sample)):
    add(f'truncated_{n:03}', sample[:n])
pieces = ['<', '>', '/', '/>', '</', '=', '"', "'", ' ', '\n', '\r', '\t', 'a', 'B', 'ab', '?', '!', '-',
          '--', '&amp;', '&', ';', '#', '&#65;', '\xe9', '\xd0\xb9', '<!--', '-->', '<?xml', '?>', 'x="1"',
          'encoding="utf-8"', '<a>', '</a>', '<A x="v">', '</A>', '<!DOCTYPE', '<![CDATA[', ']]>', '\0']
rng = random.Random(26)
for n in range(600):
    data = ''.join(rng.choice(pieces) for _ in range(rng.randint(1, 60)))
    if '\0' in data: data = ' ' * 4100 + data
    add(f'random_{n:03}', data)
for name, data in cases.items():
    with open(f'{out}/{name}.xml', 'wb') as f:
        f.write(data)
EOF

# Runs one xmltool over every input under every code page; outputs of more than 1 MB are kept as hashes.
run_all() {  # xmltool, output folder
  local tool=$1 out=$2
  export tool out inputs
  find "$inputs" -type f | sort | xargs -P "$jobs" -n 20 bash -c '
    keep() {  # file
      if [ "$(stat -c %s "$1")" -gt 1048576 ]; then sha256sum <"$1" >"$1.hash"; rm "$1"; fi
    }
    for input; do
      name=${input#"$inputs"/}
      name=${name//\//_}
      for locale in en_US.CP1252 C.UTF-8 ru_RU.CP1251; do
        dir=$out/$locale
        mkdir -p "$dir"
        base=$dir/$name
        LC_ALL=$locale "$tool" dump "$input" >"$base.dump" 2>&1; echo "rc $?" >>"$base.dump"
        LC_ALL=$locale "$tool" dump --prepared "$input" >"$base.prepared" 2>&1; echo "rc $?" >>"$base.prepared"
        LC_ALL=$locale "$tool" resave "$input" "$base.resaved" >"$base.resave" 2>&1; echo "rc $?" >>"$base.resave"
        LC_ALL=$locale "$tool" keys "$input" >"$base.keys" 2>&1; echo "rc $?" >>"$base.keys"
        for file in "$base".*; do keep "$file"; done
      done
    done' run_all
}

echo "reading $(find "$inputs" -type f | wc -l) inputs under three code pages" >&2
run_all "$tmp/base-build/tools/xmltool" "$tmp/out-base"
run_all "$tmp/work-build/tools/xmltool" "$tmp/out-work"

# Messages name the output files, which differ between the runs.
find "$tmp/out-base" "$tmp/out-work" -name '*.resave' -exec sed -i "s|$tmp/out-[a-z]*|OUT|g" {} +
if diff -r "$tmp/out-base" "$tmp/out-work" >"$tmp/differences"; then
  echo "no difference" >&2
  exit 0
fi
head -c 20000 "$tmp/differences"
echo "reader-diff: the working tree reads differently from $base" >&2
exit 1
