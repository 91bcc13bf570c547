# Files compiled on their own when the libraries are built in batches (TEAMLUME_UNITY): each
# shares a file-local name (a constant, a helper or a small type in its anonymous namespace) with
# another file of its library, and one batch may not hold both. Shared values belong in shared
# headers (colours in AppColors); a local name of the same spelling is listed here instead.
function(tl_unity_alone target)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

tl_unity_alone(tl_calendar src/features/calendar/providers/calendar_providers.cpp
  src/features/calendar/views/event_detail_page.cpp src/features/calendar/views/occurrence_list.cpp
  src/features/calendar/widgets/participants_picker.cpp src/features/calendar/widgets/recurrence_picker.cpp)
tl_unity_alone(tl_chat src/features/chat/sheets/sheet_person_row.cpp src/features/chat/sheets/sticker_picker_panel.cpp
  src/features/chat/views/history_header_row.cpp src/features/chat/views/history_readers_row.cpp
  src/features/chat/views/pinned_banner.cpp src/features/chat/views/user_actions_popup.cpp)
tl_unity_alone(tl_chat_widgets src/features/chat/widgets/card_row.cpp src/features/chat/widgets/card_view.cpp
  src/features/chat/widgets/message_bubble.cpp src/features/chat/widgets/poll_card_content.cpp
  src/features/chat/widgets/voice_clip_content.cpp)
tl_unity_alone(tl_pickers src/core/widgets/pickers/date_pickers.cpp)
tl_unity_alone(tl_services src/core/services/tray_service.cpp)
tl_unity_alone(tl_tasks src/features/tasks/task_form_page.cpp src/features/tasks/task_media_viewer.cpp
  src/features/tasks/widgets/task_description_field.cpp src/features/tasks/widgets/task_people_field.cpp
  src/features/tasks/widgets/task_tile.cpp)
tl_unity_alone(tl_theme src/core/theme/app_tokens.cpp)
tl_unity_alone(tl_utils src/core/utils/relative_time.cpp src/core/utils/vn_search.cpp)
tl_unity_alone(tl_widgets src/core/widgets/mute_duration_sheet.cpp)
