# Tab and Shift+Tab into a field whose neighbour's exit has just refreshed it select its whole
# text: the value typed next replaces the old one. Each pair of fields, in both directions;
# the saved file tells what went in.
#   from  value  key  to  value  jq filter on the saved file  expected
cases=(
  "Edit8 1 Tab Edit9 200 .sequences[0].frames[0]|[.image,.step]|join(\",\") 1,200"
  "Edit9 200 shift+Tab Edit8 2 .sequences[0].frames[0]|[.image,.step]|join(\",\") 2,200"
  "Edit10 gallop Tab Edit11 1 .sequences[0]|[.name,.collection_index]|join(\",\") gallop,1"
  "Edit11 1 shift+Tab Edit10 gallop .sequences[0]|[.name,.collection_index]|join(\",\") gallop,1"
)
xd_start
n=0
for entry in "${cases[@]}"; do
  read -r from first key to second filter expected <<<"$entry"
  n=$((n + 1))
  cp "$XD_WORK/two.spr" "$XD_WORK/case$n.spr"
  xd_open "case$n.spr"
  xd_click_row ListBox1 0
  xd_click_row ListBox2 0
  xd_retype "$from" "$first"
  xd_key "$key"
  xd_type "$second"
  xd_key Tab
  xd_save_and_wait "$XD_WORK/case$n.spr"
  xd_log "$from $key $to"
  xd_expect_info "$XD_WORK/case$n.spr" "$filter" "$expected"
done
