// The screens of the game sequence. Until each is built, a stand-in screen
// task reports its step done (progress_game_sequence) a few frames after it
// opens, and the screens the player or the director drive open nothing.
#pragma once

void start_game_warning();
void start_entry_wait();
void entry_task_playmode_select();
void entry_task_machine_select();
void start_show_game_loading();
void endup_show_game_loading();
void start_show_game_waiting();
void endup_show_game_waiting();
bool is_show_game_waiting();
void start_show_continue();
void endup_show_continue();
void start_show_gameover();
void endup_show_gameover();
void start_show_password();
