<html><head><script>parent.document.all.newzt.value="31001 0 A 1 H 0.5 0.93 0.97 0 0 1_A_";</script></head><body bgcolor=#003366>水位 http://127.0.0.1:9/odds/</body></html>
