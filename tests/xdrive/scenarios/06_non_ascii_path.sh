# A path with characters beyond ASCII: opened by its typed name, shown in the caption as the
# system names it, and saved back to the same file.
mkdir "$XD_WORK/Téléchargements"
mv "$XD_WORK/two.spr" "$XD_WORK/Téléchargements/héros_été.spr"
xd_start
xd_key ctrl+o
xd_answer_dialog "Téléchargements/héros_été.spr"
xd_wait_title "Fenwo ($XD_WORK/Téléchargements/héros_été.spr)"
xd_retype Edit10 stroll
xd_key Tab
xd_save_and_wait "$XD_WORK/Téléchargements/héros_été.spr"
xd_expect_info "$XD_WORK/Téléchargements/héros_été.spr" '.sequences[0].name' stroll
