#!/usr/bin/env bash
# Checks the shapes by which a failing test row could reach beyond itself:
# a callback that outlives the test function that made it, a failing task
# that hangs the test, an exception that ends the whole program.
# - a lambda that captures by reference, handed to connect() or
#   QTimer::singleShot() without a context object, or with the test object
#   (`this`, which lives through every test function) as its context: the
#   context must be something that ends with the function (the sender when
#   it is the function's own, or a QObject of the function);
# - QCoro::waitFor, which never returns when its task throws: tests wait with
#   TestSupport::await (tests/support/Await.h);
# - a test main whose test object is not made through ExceptionsFailTheRow
#   (tests/support/ExceptionsFailTheRow.h), where an exception escaping one
#   row would end the whole program.
# Prints each offending place and exits 1 when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/tests"

mapfile -t sources < <(find . -name '*.cpp' -o -name '*.h' | sort)
found=$(perl -0777 -ne '
    my $text = $_;
    my @rules = (
        [qr/QCoro::waitFor\s*\(/, "QCoro::waitFor hangs when its task throws: wait with TestSupport::await"],
        [qr/\bconnect\s*\((?:[^;{}()]|\([^()]*\))*?,\s*this\s*,\s*\[\s*&/,
         "a lambda capturing by reference with the test object as its context: give it a context that ends with the function"],
        [qr/\bconnect\s*\(\s*(?:[^;{}(),]|\([^()]*\))+,\s*&[\w:]+\s*,\s*\[\s*&/,
         "a lambda capturing by reference connected without a context object"],
        [qr/QTimer::singleShot\s*\(\s*(?:[^;{}(),]|\([^()]*\))+,\s*(?:this\s*,\s*)?\[\s*&/,
         "a timer lambda capturing by reference without a context that ends with the function"],
    );
    if ($text =~ /QTest::qExec\s*\(/) {
        my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
        print "$ARGV:$line: a test object made without ExceptionsFailTheRow: an exception would end the program\n"
            if $text !~ /ExceptionsFailTheRow</;
    }
    for my $rule (@rules) {
        my ($pattern, $message) = @$rule;
        while ($text =~ /$pattern/g) {
            my $line = 1 + (substr($text, 0, $-[0]) =~ tr/\n//);
            print "$ARGV:$line: $message\n";
        }
    }
' "${sources[@]}" | grep -v '^./support/Await.h:.*QCoro::waitFor' || true)
if [[ -n $found ]]; then
  sed 's|^\./|tests/|' <<<"$found" >&2
  exit 1
fi
